#pragma once

// Shared by the main-database tests: a fresh profile folder, fresh process
// slots (MAIN_DB, DB_DIR, GUEST_DIR) and a log file the test can read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/sqlite.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage::test {

namespace fs = std::filesystem;

class MainDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_main_db_for_testing();
    reset_profile_slots_for_testing();
    base::reset_log_path_for_testing();
    base::set_log_path(dir_.path() / "test.log");
  }
  void TearDown() override {
    reset_main_db_for_testing();
    reset_profile_slots_for_testing();
    base::reset_log_path_for_testing();
  }

  const fs::path& dir() const { return dir_.path(); }

  // DB_DIR set to the test folder and MAIN_DB filled with its database.
  void open_slot() {
    set_db_dir(dir());
    auto db = open_main_db();
    ASSERT_TRUE(db.has_value()) << db.error().message;
    ASSERT_TRUE(fill_main_db(std::move(*db)));
  }

  // A write that SQLite refuses from now on, as a full disk would.
  void refuse_inserts(const std::string& table) {
    base::Database other = other_connection();
    auto made = other.execute_batch("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                                    " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    ASSERT_TRUE(made.has_value()) << made.error();
  }
  void allow_inserts(const std::string& table) {
    base::Database other = other_connection();
    ASSERT_TRUE(other.execute_batch("DROP TRIGGER refuse_" + table + ";").has_value());
  }
  fs::path db_path() const { return dir() / kMainDbFileName; }
  fs::path backup_path() const { return dir() / kMainDbBackupFileName; }

  std::string log() const {
    const fs::path file = dir() / "test.log";
    return fs::exists(file) ? testing::read_file(file) : std::string();
  }

  // A second, independent connection to the profile's database.
  base::Database other_connection() const {
    auto db = base::Database::open(db_path(), base::sqlite_open::read_write);
    EXPECT_TRUE(db.has_value()) << db.error();
    return std::move(*db);
  }

  static std::vector<std::string> column_texts(base::Database& db, const std::string& sql) {
    std::vector<std::string> out;
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.has_value()) << statement.error();
    while (statement && statement->step().value_or(false)) out.push_back(statement->column_text(0));
    return out;
  }

  static std::int64_t scalar(base::Database& db, const std::string& sql) {
    auto value = db.query_int64(sql);
    EXPECT_TRUE(value.has_value()) << value.error();
    return value.value_or(-1);
  }

 private:
  testing::TempDir dir_;
};

}  // namespace lumra::storage::test
