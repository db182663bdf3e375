/*
 * Runs the main database's open, backup, bulk-rewrite and shared-slot code against real SQLite
 * files in a temporary profile folder. The fixtures build on MainDbTest: MainDbOpenTest adds a
 * fake clock and an open helper, and the backup and rewrite fixtures derive from it. The clock and
 * the ages given to backup files are measured from the same fixed instant, so the 24-hour limit
 * can be tested exactly. A backup is made while a database is being opened, so the backup tests
 * fill a database, close it and open it again. The slot tests work on process-wide state, which
 * the base fixture resets before and after each test.
 */
#include "storage/main_db.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "storage/main_db_fixture.hpp"
#include "storage/main_db_slot.hpp"

namespace lumra::storage::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kNowMs = 1'700'000'000'000;
const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs));

// Call this after writing the file, since a write sets the time anew. from_sys is needed because
// file times use their own clock, whose epoch may differ from the system clock's. A negative age
// puts the file in the future: -1min gives kNow plus one minute.
void set_age(const fs::path& file, std::chrono::system_clock::duration age) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(kNow - age));
}

// Addresses are all different and times rise by one from 1000, so a count of 2500 covers 1000 to
// 3499.
std::vector<HistoryEntry> numbered_history(int count) {
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back({"https://site.test/" + std::to_string(i), "t" + std::to_string(i), 1000u + i});
  }
  return entries;
}

TEST(UrlKey, FullUnicodeLowerCaseAndNothingElse) {
  struct Case {
    std::string url, key;
  };
  const std::vector<Case> cases = {
      {"HTTPS://Example.COM/Path?Q=1#Frag", "https://example.com/path?q=1#frag"},
      {"https://example.com/", "https://example.com/"},      // the trailing slash stays
      {" https://a.test ", " https://a.test "},              // nothing is trimmed
      {"https://ΟΔΟΣ.test/ΟΔΟΣ", "https://οδοσ.test/οδος"},  // final sigma only at a word end
      {"https://İ.test", "https://i\u0307.test"},            // length in bytes changes
      {"https://ẞ.test", "https://ß.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_key(c.url), c.key) << c.url;
}

class MainDbOpenTest : public MainDbTest {
 protected:
  base::FakeClock clock_{kNowMs};

  base::Database open() {
    auto db = open_main_db_at(db_path(), clock_);
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function has
    // to return a Database.
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().message);
    return std::move(*db);
  }
};

TEST_F(MainDbOpenTest, NewFileGetsSchemaVersionOneAndNoBackup) {
  base::Database db = open();
  EXPECT_EQ(db.user_version().value(), 1);
  EXPECT_EQ(db.pragma_query("journal_mode").value(), "wal");
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM sqlite_schema WHERE name IN "
                   "('history','history_ts','bookmarks','bookmarks_added','meta')"),
            5);
  EXPECT_FALSE(fs::exists(backup_path()));
}

// Version 5 is above the 1 that a new file gets, so the schema step is skipped and the file is
// still accepted. The empty sqlite_schema shows that no table was added.
TEST_F(MainDbOpenTest, LaterSchemaVersionOpensWithoutSchemaStep) {
  {
    auto raw = base::Database::open(db_path(), base::sqlite_open::own_database);
    ASSERT_TRUE(raw.has_value());
    ASSERT_TRUE(raw->set_user_version(5).has_value());
  }
  base::Database db = open();
  EXPECT_EQ(db.user_version().value(), 5);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM sqlite_schema"), 0);
}

TEST_F(MainDbOpenTest, OpenFailuresTellADamagedFileFromOtherTrouble) {
  // SQLite reads the file header at first use and not when it opens the file. These bytes
  // therefore pass the open and fail in the setup that follows, which is why the two messages
  // begin differently.
  testing::write_file(db_path(), std::string(4096, 'x'));
  auto damaged = open_main_db_at(db_path(), clock_);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_TRUE(damaged.error().corrupt);
  EXPECT_TRUE(damaged.error().message.starts_with("настройка базы: ")) << damaged.error().message;

  auto missing_folder = open_main_db_at(dir() / "no" / "such" / "lumra.db", clock_);
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_FALSE(missing_folder.error().corrupt);
  EXPECT_TRUE(missing_folder.error().message.starts_with("открытие lumra.db: "));
}

TEST_F(MainDbOpenTest, BusyFileIsNotCalledDamaged) {
  {
    // Built over a raw connection, so the main database's own setup hasn't run on it. Outside WAL
    // mode an exclusive transaction keeps readers out as well, and the open below can't get past
    // it.
    auto raw = base::Database::open(db_path(), base::sqlite_open::read_write | base::sqlite_open::create);
    ASSERT_TRUE(raw->execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES(1);").has_value());
  }
  base::Database holder = other_connection();
  auto lock = holder.begin(base::TransactionKind::exclusive);
  ASSERT_TRUE(lock.has_value());
  auto busy = open_main_db_at(db_path(), clock_);
  ASSERT_FALSE(busy.has_value());
  EXPECT_FALSE(busy.error().corrupt) << busy.error().message;
}

TEST(BackupDue, ByAgeSizeAndClock) {
  testing::TempDir tmp;
  const fs::path backup = tmp / "lumra.db.bak";
  EXPECT_TRUE(backup_due(backup, kNow)) << "no backup yet";
  testing::write_file(backup, "");
  // One hour is well inside the limit, so the empty size alone makes this backup due.
  set_age(backup, 1h);
  EXPECT_TRUE(backup_due(backup, kNow)) << "empty file";
  testing::write_file(backup, "data");
  const struct {
    std::chrono::system_clock::duration age;
    // The limit itself counts as due: 24h minus one second is not, 24h is. A backup dated in the
    // future is due too, or a clock that was once set ahead would hold backups off until that
    // date.
    bool due;
  } cases[] = {{0s, false}, {23h, false}, {24h - 1s, false}, {24h, true}, {30h, true}, {-1min, true}};
  for (const auto& c : cases) {
    set_age(backup, c.age);
    EXPECT_EQ(backup_due(backup, kNow), c.due) << std::chrono::duration_cast<std::chrono::seconds>(c.age).count();
  }
}

class MainDbBackupTest : public MainDbOpenTest {
 protected:
  // The connection closes when this returns, so the next open() finds a file with three rows. The
  // open in here starts from no file and leaves no backup behind.
  void make_db_with_rows() {
    base::Database db = open();
    ASSERT_TRUE(bulk_insert_history(db, numbered_history(3)).has_value());
  }
  std::int64_t backup_rows() {
    auto backup = base::Database::open(backup_path(), base::sqlite_open::read_only);
    EXPECT_TRUE(backup.has_value());
    // If the backup were still plain text, the query would fail and scalar() would return -1, so a
    // count of 3 proves a real copy of the database.
    return scalar(*backup, "SELECT COUNT(*) FROM history");
  }
};

TEST_F(MainDbBackupTest, RenewedAt24HoursNotAt23) {
  make_db_with_rows();
  // Not an SQLite file, just a marker: if the text is still there after an open, the backup was
  // not touched.
  testing::write_file(backup_path(), "old backup");
  set_age(backup_path(), 23h);
  (void)open();
  EXPECT_EQ(testing::read_file(backup_path()), "old backup");

  set_age(backup_path(), 24h);
  (void)open();
  EXPECT_EQ(backup_rows(), 3);
  EXPECT_FALSE(fs::exists(dir() / kMainDbBackupTempFileName));
}

// At 48 hours the backup is overdue, yet a database without rows must not overwrite what may be
// the last copy of the user's data.
TEST_F(MainDbBackupTest, EmptyDatabaseNeverReplacesABackup) {
  (void)open();
  testing::write_file(backup_path(), "old backup");
  set_age(backup_path(), 48h);
  (void)open();
  EXPECT_EQ(testing::read_file(backup_path()), "old backup");
}

TEST_F(MainDbBackupTest, LeftoverTemporaryFileIsReplaced) {
  make_db_with_rows();
  // Stands for a backup run that was cut short. No finished backup exists, so one is due, and the
  // leftover must not block it.
  testing::write_file(dir() / kMainDbBackupTempFileName, "half a backup");
  (void)open();
  EXPECT_EQ(backup_rows(), 3);
  EXPECT_FALSE(fs::exists(dir() / kMainDbBackupTempFileName));
}

// An apostrophe ends a string literal in SQL, so a path placed in a statement has to have it
// doubled.
TEST_F(MainDbOpenTest, BackupOfAFolderWithAnApostrophe) {
  const fs::path folder = dir() / "O'Brien's profile";
  fs::create_directories(folder);
  {
    auto db = open_main_db_at(folder / "lumra.db", clock_);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(bulk_insert_history(*db, numbered_history(2)).has_value());
  }
  auto db = open_main_db_at(folder / "lumra.db", clock_);
  ASSERT_TRUE(db.has_value());
  auto backup = base::Database::open(folder / "lumra.db.bak", base::sqlite_open::read_only);
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(scalar(*backup, "SELECT COUNT(*) FROM history"), 2);
  // The open can succeed even when its backup does not, so the log is searched for the backup
  // message as well.
  EXPECT_EQ(log().find("резервная копия базы"), std::string::npos) << log();
}

class BulkRewriteTest : public MainDbOpenTest {
 protected:
  void SetUp() override {
    MainDbOpenTest::SetUp();
    db_.emplace(open());
  }
  base::Database& db() { return *db_; }
  // Being a member of the derived class, it is destroyed before the fixture's temporary folder, so
  // the connection closes while its files still exist.
  std::optional<base::Database> db_;
};

TEST_F(BulkRewriteTest, HistoryKeepsThe2000NewestByTime) {
  // Newest entries first in the list, so list order and time order differ.
  std::vector<HistoryEntry> entries = numbered_history(2500);
  std::ranges::reverse(entries);
  EXPECT_EQ(bulk_insert_history(db(), entries).value(), 2000);
  // Times run from 1000 to 3499; dropping the 500 oldest leaves 1500 as the smallest. Keeping the
  // last 2000 of the reversed list would leave 1000 to 2999 instead.
  EXPECT_EQ(scalar(db(), "SELECT MIN(ts) FROM history"), 1500);
  EXPECT_EQ(scalar(db(), "SELECT MAX(ts) FROM history"), 3499);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM history"), 2000);
}

// The first entry wins by its place in the list, even though its time 10 is older than 20, and it
// keeps its own spelling. Each call replaces the whole table, so an empty list clears it.
TEST_F(BulkRewriteTest, HistoryFirstOfCaseEqualAddressesWinsAndEmptyListEmpties) {
  const std::vector<HistoryEntry> entries = {
      {"https://A.test/", "first", 10}, {"https://a.test/", "second", 20}, {"https://b.test/", "b", 5}};
  EXPECT_EQ(bulk_insert_history(db(), entries).value(), 2);
  EXPECT_EQ(column_texts(db(), "SELECT url || '|' || title FROM history ORDER BY ts"),
            (std::vector<std::string>{"https://b.test/|b", "https://A.test/|first"}));
  EXPECT_EQ(bulk_insert_history(db(), {}).value(), 0);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM history"), 0);
}

TEST_F(BulkRewriteTest, BookmarksNumberedUpToNowMinusOneKeepingGaps) {
  const std::vector<Bookmark> list = {{"https://a.test", "A"}, {"https://A.TEST", "dup"}, {"https://c.test", "C"}};
  // Three entries ending at 1000 - 1 get 997, 998 and 999. The duplicate uses up 998 without being
  // stored, which leaves the gap. With a clock of 2 the start would be negative, so numbering
  // begins at 0.
  EXPECT_EQ(bulk_insert_bookmarks(db(), list, 1000).value(), 2);
  EXPECT_EQ(column_texts(db(), "SELECT url || '@' || added FROM bookmarks ORDER BY added"),
            (std::vector<std::string>{"https://a.test@997", "https://c.test@999"}));

  const std::vector<Bookmark> three = {{"https://x.test", ""}, {"https://y.test", ""}, {"https://z.test", ""}};
  EXPECT_EQ(bulk_insert_bookmarks(db(), three, 2).value(), 3);  // the clock is below the count
  EXPECT_EQ(column_texts(db(), "SELECT added FROM bookmarks ORDER BY added"),
            (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(BulkRewriteTest, FailedRewriteLeavesTheTableAsItWas) {
  ASSERT_TRUE(bulk_insert_history(db(), numbered_history(3)).has_value());
  // Of the ten new addresses, this refuses the one ending in /9. ABORT undoes just the failing
  // statement, so the three old rows survive only if the rewrite rolls back its own transaction.
  ASSERT_TRUE(db().execute_batch("CREATE TRIGGER stop BEFORE INSERT ON history WHEN NEW.url LIKE '%/9' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                  .has_value());
  auto failed = bulk_insert_history(db(), numbered_history(10));
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("refused"), std::string::npos);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM history"), 3);
}

TEST_F(MainDbTest, SlotReportsNotOpenThenRunsUnderTheLock) {
  auto empty = with_main_db([](base::Database&) -> std::expected<void, std::string> { return {}; });
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), kDbNotOpen);
  EXPECT_EQ(history_place(), HistoryPlace::store_file);

  base::FakeClock clock;
  auto db = open_main_db_at(db_path(), clock);
  ASSERT_TRUE(db.has_value());
  EXPECT_TRUE(fill_main_db(std::move(*db)));
  EXPECT_EQ(history_place(), HistoryPlace::main_database);
  auto second = open_main_db_at(db_path(), clock);
  // The slot keeps the first database; a later fill is refused and reported as false.
  EXPECT_FALSE(fill_main_db(std::move(*second)));

  // Starts at -1 so that a callback that did not run can be told from a count of 0.
  std::int64_t rows = -1;
  auto ran = with_main_db([&](base::Database& d) -> std::expected<void, std::string> {
    rows = count_history(d).value();
    return {};
  });
  EXPECT_TRUE(ran.has_value());
  EXPECT_EQ(rows, 0);
}

TEST_F(MainDbTest, HolderThatThrowsBreaksTheLockForTheRunAndLeavesTheDatabase) {
  base::FakeClock clock;
  ASSERT_TRUE(fill_main_db(std::move(*open_main_db_at(db_path(), clock))));
  EXPECT_THROW((void)with_main_db(
                   [](base::Database&) -> std::expected<void, std::string> { throw std::runtime_error("fault"); }),
               std::runtime_error);
  EXPECT_EQ(history_place(), HistoryPlace::store_file);
  // Twice, because the refused call must not clear the broken state.
  for (int i = 0; i < 2; ++i) {
    auto after = with_main_db([](base::Database&) -> std::expected<void, std::string> { return {}; });
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error(), kDbPoisoned);
  }
  // The first failure reported after the switch carries the status text once.
  EXPECT_EQ(report_main_db_failure("история не записана: ", kDbPoisoned), std::string(kJsonModeStatus));
  EXPECT_EQ(report_main_db_failure("история не записана: ", kDbPoisoned), std::nullopt);
  EXPECT_NE(log().find("ERROR история не записана: база заблокирована"), std::string::npos) << log();
}

}  // namespace
}  // namespace lumra::storage::test
