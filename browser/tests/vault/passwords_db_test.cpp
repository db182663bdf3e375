/*
 * Runs the password database against real files in a temporary profile folder. Entries are
 * written, the database or its backup is altered or damaged behind the code's back, and the next
 * open or load is checked for what it returns and what it leaves on disk. Direct SQL goes through
 * a connection from open_passwords_db, held in an inner block where the functions under test must
 * afterwards open the file themselves. The fixture gives each test a new folder and key, so
 * entries sealed in one test mean nothing to another.
 */
#include "vault/passwords_db.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "vault/data_key.hpp"
#include "vault/field_seal.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so a
// folder compares as plain 0700 and a stray special bit fails too. When stat fails the zeroed
// struct gives 0 after the failure is recorded.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Gives the first column of the first row, or -1 when there is no row. A statement that does not
// prepare stays null, which SQLite's step refuses and finalize accepts, so bad SQL ends as a test
// failure with -1 instead of a crash.
std::int64_t query_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::int64_t value = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

// ASSERT_EQ returns from this helper only: the calling test goes on after a failed statement. The
// text may hold several statements, which run in order up to the first error.
void exec(sqlite3* db, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// The id decides the shape, so that both filled and blank fields pass through storage. Id 1 gets
// an empty note, created 1001, updated 2001 and last_used 0; id 4 gets a note outside ASCII, 1004,
// 2004 and 3004.
VaultEntry entry(std::uint64_t id, const std::string& origin, const std::string& user, const std::string& password) {
  VaultEntry e;
  e.id = id;
  e.origin = origin;
  e.title = "title " + std::to_string(id);
  e.username = user;
  e.password = password;
  e.note = id % 2 ? "" : "заметка";
  e.created = 1000 + id;
  e.updated = 2000 + id;
  e.last_used = id % 2 ? 0 : 3000 + id;
  return e;
}

// The paths are built from the members above them, so the declaration order matters. The profile
// folder itself is not created here: a test that puts files in it before any vault write has to
// create it first.
class PasswordsDbTest : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path profile = temp / "profile";
  fs::path db_path = profile / "passwords.db";
  fs::path backup = profile / "passwords.db.bak";
  VaultState vault{.entries = {}, .key = new_data_key().value(), .has_master = false};
};

TEST_F(PasswordsDbTest, EmptyFileGetsTheSchemaAndVersionOne) {
  fs::create_directories(profile);
  // A file of zero bytes is a valid empty SQLite database with user_version 0, so it must be
  // filled with the schema and not treated as damaged.
  testing::write_file(db_path, "");
  auto db = open_passwords_db(db_path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(query_int(db->handle(), "PRAGMA user_version"), 1);
  EXPECT_EQ(query_int(db->handle(), "SELECT count(*) FROM sqlite_master WHERE name IN "
                                    "('entries','never','idx_passwords_origin')"),
            3);
  // These two settings belong to the connection, not to the file, so they have to be asked on the
  // handle that open_passwords_db returned; another connection would show its own values.
  EXPECT_EQ(query_int(db->handle(), "PRAGMA busy_timeout"), 2000);
  EXPECT_EQ(query_int(db->handle(), "PRAGMA synchronous"), 1);
  // The journal mode comes back as text, so query_int cannot read it. The text belongs to the
  // statement and must be compared before finalize frees it.
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db->handle(), "PRAGMA journal_mode", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
}

TEST_F(PasswordsDbTest, HigherVersionIsLeftAlone) {
  {
    auto db = open_passwords_db(db_path);
    ASSERT_TRUE(db);
    // Dropping a table makes a repeated schema run visible: if the next open created the tables
    // again, "never" would come back.
    exec(db->handle(), "DROP TABLE never; PRAGMA user_version = 7;");
  }
  auto db = open_passwords_db(db_path);
  ASSERT_TRUE(db);
  EXPECT_EQ(query_int(db->handle(), "PRAGMA user_version"), 7);
  EXPECT_EQ(query_int(db->handle(), "SELECT count(*) FROM sqlite_master WHERE name = 'never'"), 0);
}

TEST_F(PasswordsDbTest, EntriesRoundTripSealedOnDisk) {
  // An odd and an even id cover both shapes that entry() makes, and the second one adds Cyrillic
  // text in the sealed fields.
  vault.entries = {entry(1, "https://a.example", "alice", "pa55"), entry(4, "https://b.example", "боб", "пароль")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  const auto loaded = load_vault_entries(profile, vault.key);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, vault.entries);

  // The origin is stored readable, and finding it proves that the rows have reached the main file.
  // Without that check the two searches for the name and password would also pass on a file whose
  // rows were still in the WAL.
  const std::string raw = testing::read_file(db_path);
  EXPECT_EQ(raw.find("alice"), std::string::npos);
  EXPECT_EQ(raw.find("pa55"), std::string::npos);
  EXPECT_NE(raw.find("https://a.example"), std::string::npos);

  // Another key cannot read them.
  const auto other = load_vault_entries(profile, new_data_key().value());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "не удалось расшифровать пароль");
}

TEST_F(PasswordsDbTest, NegativeNumbersReadAsZero) {
  vault.entries = {entry(1, "https://a", "u", "p")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  {
    auto db = open_passwords_db(db_path);
    // The time columns are not sealed, so SQL can change them in place. Taken over as unsigned
    // 64-bit numbers without a check, -5 would turn into 18446744073709551611, a date far in the
    // future.
    exec(db->handle(), "UPDATE entries SET created = -5, last_used = -1");
  }
  const auto loaded = load_vault_entries(profile, vault.key).value();
  EXPECT_EQ(loaded[0].created, 0u);
  EXPECT_EQ(loaded[0].last_used, 0u);
}

TEST_F(PasswordsDbTest, OneDamagedRowFailsTheWholeLoad) {
  vault.entries = {entry(1, "https://a", "u1", "p1"), entry(2, "https://b", "u2", "p2")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  {
    auto db = open_passwords_db(db_path);
    // The space and the exclamation mark are outside the base64 alphabet, so this value fails at
    // decoding and gives a different error from the one for a wrong key. Row 1 is still good, yet
    // the load returns no partial list.
    exec(db->handle(), "UPDATE entries SET username = 'not base64!' WHERE id = 2");
  }
  const auto loaded = load_vault_entries(profile, vault.key);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "повреждена запись пароля");
  {
    auto db = open_passwords_db(db_path);
    // A blob literal keeps its blob type even in a text column, so this time reading the column
    // fails, before there is any text to decode, and the error has its own prefix.
    exec(db->handle(), "UPDATE entries SET username = X'00FF' WHERE id = 2");
  }
  EXPECT_TRUE(load_vault_entries(profile, vault.key).error().starts_with("чтение пароля: "));
}

TEST_F(PasswordsDbTest, EmptyListLeavesTablesAndAFreshBackup) {
  vault.entries = {entry(1, "https://a", "u", "p")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  // An empty list means that the stored rows go, not that there is nothing to write.
  vault.entries.clear();
  ASSERT_TRUE(write_vault_entries(profile, vault));
  EXPECT_TRUE(load_vault_entries(profile, vault.key).value().empty());
  ASSERT_TRUE(fs::exists(backup));
  // Equal bytes show that the backup was taken after the second write and that the rows' removal
  // is in the main file, not waiting in the WAL.
  EXPECT_EQ(testing::read_file(backup), testing::read_file(db_path));
}

// A change writes its own rows and leaves every other row as it lies on
// the disk; the backup follows it as after a whole rewrite.
TEST_F(PasswordsDbTest, AChangeWritesOnlyItsRows) {
  vault.entries = {entry(1, "https://a", "u1", "p1"), entry(2, "https://b", "u2", "p2"),
                   entry(3, "https://c", "u3", "p3")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  {
    auto db = open_passwords_db(db_path);
    // Only the disk gets this title; the entry in memory still says "title 3". A rewrite of all
    // rows would put the old title back and be noticed below.
    exec(db->handle(), "UPDATE entries SET title = 'left alone' WHERE id = 3");
  }
  vault.entries[0].title = "edited";
  vault.entries.erase(vault.entries.begin() + 1);
  vault.entries.push_back(entry(9, "https://d", "u9", "новый"));
  // Id 1 is edited, 9 is new and 2 is gone. Id 77 has no entry in the vault and 55 has no row in
  // the table: neither makes the change fail.
  ASSERT_TRUE(write_vault_rows(profile, vault, {.written = {1, 9, 77}, .removed = {2, 55}}));

  const auto loaded = load_vault_entries(profile, vault.key).value();
  // Rows 1, 3 and 9 remain, in the same order as the entries in memory, so the indexes match on
  // both sides.
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0], vault.entries[0]);
  EXPECT_EQ(loaded[1].title, "left alone");
  EXPECT_EQ(loaded[2], vault.entries[2]);
  EXPECT_EQ(testing::read_file(backup), testing::read_file(db_path));

  // A row that cannot be written takes the change's other rows with it.
  vault.entries[0].title = "not kept";
  {
    auto db = open_passwords_db(db_path);
    // RAISE(ABORT) undoes only the statement that hit it. If the new title of row 1 and the
    // removal of row 3 are gone as well, the whole change must have run in one transaction that
    // was rolled back.
    exec(db->handle(), "CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.id = 9 BEGIN "
                       "SELECT RAISE(ABORT, 'refused'); END;");
  }
  EXPECT_FALSE(write_vault_rows(profile, vault, {.written = {1, 9}, .removed = {3}}));
  const auto after = load_vault_entries(profile, vault.key).value();
  EXPECT_EQ(after, loaded);
}

TEST_F(PasswordsDbTest, DuplicateIdsRollBackToThePreviousContent) {
  vault.entries = {entry(1, "https://a", "u1", "p1")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  const std::string backup_before = testing::read_file(backup);

  // Two entries share id 5, so they cannot both be stored. The rewrite has to fail as a whole: the
  // earlier entry still loads, and the backup is not replaced after a failed write.
  VaultState bad{.entries = {entry(5, "https://x", "x", "x"), entry(5, "https://y", "y", "y")}, .key = vault.key,
                 .has_master = false};
  const auto written = write_vault_entries(profile, bad);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("не удалось сохранить пароль: ")) << written.error();
  EXPECT_EQ(load_vault_entries(profile, vault.key).value(), vault.entries);
  EXPECT_EQ(testing::read_file(backup), backup_before);
}

TEST_F(PasswordsDbTest, GarbageDatabaseIsRestoredFromTheBackup) {
  vault.entries = {entry(1, "https://a", "u", "p")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  testing::write_file(db_path, std::string(4096, 'x'));
  // Side files left from the damaged database must not be applied to the restored one, where they
  // would spoil a good backup.
  testing::write_file(profile / "passwords.db-wal", "stale wal");
  testing::write_file(profile / "passwords.db-shm", "stale shm");

  const auto loaded = load_vault_entries(profile, vault.key);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, vault.entries);
  EXPECT_EQ(mode_of(db_path), 0600u);
  // The damaged file is kept, private: it may hold logins the backup lacks.
  const fs::path kept = profile / "passwords.db.broken";
  EXPECT_EQ(testing::read_file(kept), std::string(4096, 'x'));
  EXPECT_EQ(mode_of(kept), 0600u);

  // Damaged at every open: only the newest few copies stay.
  for (int round = 2; round <= 6; ++round) {
    // Each round writes another letter, 'c' in round 2 up to 'g' in round 6, so the content of a
    // kept copy tells which round it came from.
    testing::write_file(db_path, std::string(4096, static_cast<char>('a' + round)));
    ASSERT_TRUE(load_vault_entries(profile, vault.key));
  }
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(profile)) {
    const std::string name = e.path().filename().string();
    // Side files kept next to a copy are left out, so the list counts databases only. The folder
    // is read in no particular order, hence the sort; comparing as text is enough for one-digit
    // numbers.
    if (name.starts_with("passwords.db.broken") && !name.ends_with("-wal")) copies.push_back(name);
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"passwords.db.broken-4", "passwords.db.broken-5", "passwords.db.broken-6"}));
  EXPECT_EQ(testing::read_file(profile / "passwords.db.broken-6"), std::string(4096, 'g'));
  // A side file must not outlive the damaged copy it belonged to.
  EXPECT_FALSE(fs::exists(profile / "passwords.db.broken-wal"));
}

TEST_F(PasswordsDbTest, FailedRestoreNamesBothFailures) {
  fs::create_directories(profile);
  testing::write_file(db_path, std::string(4096, 'x'));
  // With no backup there is nothing to restore from, so the caller gets the plain error of the
  // open.
  const auto no_backup = open_passwords_db_or_restore(db_path);
  ASSERT_FALSE(no_backup);
  EXPECT_TRUE(no_backup.error().starts_with("WAL паролей: ")) << no_backup.error();

  // Now both files are unreadable, and the message must carry both failures: the WAL text appears
  // once after the opening words and once more inside the parentheses.
  testing::write_file(backup, std::string(4096, 'y'));
  const auto bad_backup = open_passwords_db_or_restore(db_path);
  ASSERT_FALSE(bad_backup);
  EXPECT_TRUE(bad_backup.error().starts_with("открытие passwords.db: WAL паролей: ")) << bad_backup.error();
  EXPECT_NE(bad_backup.error().find(" (сбой: WAL паролей: "), std::string::npos) << bad_backup.error();
  EXPECT_TRUE(bad_backup.error().ends_with(", резервная копия тоже не открылась)")) << bad_backup.error();
}

TEST_F(PasswordsDbTest, EveryFileIsPrivate) {
  vault.entries = {entry(1, "https://a", "u", "p")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  EXPECT_EQ(mode_of(profile), 0700u);
  EXPECT_EQ(mode_of(db_path), 0600u);
  EXPECT_EQ(mode_of(backup), 0600u);

  // The side files exist while a connection writes.
  auto db = open_passwords_db(db_path);
  ASSERT_TRUE(db);
  // SQLite removes the -wal and -shm files when the last connection closes, so the modes have to
  // be read while db is still open and has written something.
  exec(db->handle(), "INSERT INTO never(origin) VALUES('https://x')");
  EXPECT_EQ(mode_of(profile / "passwords.db-wal"), 0600u);
  EXPECT_EQ(mode_of(profile / "passwords.db-shm"), 0600u);
}

TEST_F(PasswordsDbTest, LooseModesOfAnExistingDatabaseAreTightened) {
  vault.entries = {entry(1, "https://a", "u", "p")};
  ASSERT_TRUE(write_vault_entries(profile, vault));
  ::chmod(db_path.c_str(), 0644);
  ::chmod(profile.c_str(), 0755);
  // A load alone has to tighten the modes; waiting for the next write would leave the logins
  // readable by other users until then.
  ASSERT_TRUE(load_vault_entries(profile, vault.key));
  EXPECT_EQ(mode_of(db_path), 0600u);
  EXPECT_EQ(mode_of(profile), 0700u);
}

}  // namespace
}  // namespace lumra::vault
