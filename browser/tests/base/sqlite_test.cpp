/*
 * Exercises the SQLite wrapper against real database files in temporary folders. The usual path is
 * to open a Database, prepare a Statement, bind from 1, step, and read columns from 0; execute and
 * query_int64 shorten this to one call. Failures come back as results with a message rather than
 * as exceptions, so the tests check both the refusal and part of its text. The later tests cover
 * transactions, locking between two connections, read-only opening, backup copies and moved
 * objects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "base/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace lumra::base;
using lumra::testing::TempDir;

namespace {

// Throws because gtest's ASSERT macros cannot be used in a function that returns a value; the
// exception fails the calling test with SQLite's message.
Database open_own_or_die(const fs::path& path) {
  auto db = Database::open_own(path);
  if (!db) throw std::runtime_error(db.error());
  return std::move(*db);
}

// Must return void for ASSERT_TRUE to compile. A failure here is recorded but leaves only this
// helper, so the calling test runs on. The statements may be repeated on an existing file because
// of IF NOT EXISTS.
void create_history(Database& db) {
  auto r = db.execute_batch(
      "CREATE TABLE IF NOT EXISTS history(url_key TEXT PRIMARY KEY, url TEXT NOT NULL,"
      " title TEXT NOT NULL DEFAULT '', ts INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS history_ts ON history(ts);");
  ASSERT_TRUE(r) << r.error();
}

}  // namespace

TEST(Sqlite, OwnDatabaseIsInWalModeWithTheConventions) {
  TempDir dir;
  Database db = open_own_or_die(dir / "lumra.db");
  EXPECT_EQ(db.pragma_query("journal_mode").value(), "wal");
  EXPECT_EQ(db.pragma_query("synchronous").value(), "1");  // NORMAL
  EXPECT_EQ(db.pragma_query("busy_timeout").value(), "2000");
  EXPECT_EQ(sqlite_open::own_database, 0x8046);

  create_history(db);
  ASSERT_TRUE(db.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "k", "u", "t", 1));
  // Checked after a write and while the connection is open, since SQLite normally removes this
  // file when the last connection closes.
  EXPECT_TRUE(fs::exists(dir / "lumra.db-wal"));
}

TEST(Sqlite, UserVersionStartsAtZeroAndPersists) {
  TempDir dir;
  {
    // The inner block closes the connection, so the value read below comes from the file and not
    // from this connection's state.
    Database db = open_own_or_die(dir / "lumra.db");
    EXPECT_EQ(db.user_version().value(), 0);
    ASSERT_TRUE(db.set_user_version(1));
    EXPECT_EQ(db.user_version().value(), 1);
  }
  Database again = open_own_or_die(dir / "lumra.db");
  EXPECT_EQ(again.user_version().value(), 1);
  ASSERT_TRUE(again.set_user_version(5));
  EXPECT_EQ(again.user_version().value(), 5);
}

TEST(Sqlite, BoundValuesRoundTripExactly) {
  TempDir dir;
  Database db = open_own_or_die(dir / "values.db");
  ASSERT_TRUE(db.execute_batch("CREATE TABLE v(id INTEGER PRIMARY KEY, t TEXT, i INTEGER, d REAL, b BLOB, n TEXT)"));

  // If this were pasted into the SQL text, its quote would end the literal and the rest would run
  // as a statement. Bound as a parameter it is plain data.
  const std::string tricky = "O'Brien\"; DROP TABLE v; --";
  // The length keeps the byte after the NUL; otherwise the text would end at "a".
  const std::string with_nul("a\0b", 3);
  const std::vector<std::uint8_t> blob{0, 1, 2, 255};
  // Covers the lowest 64-bit integer, a fraction with no exact binary form, a blob with a zero
  // byte, and nullptr, which is stored as NULL.
  auto changed = db.execute("INSERT INTO v(t, i, d, b, n) VALUES(?1, ?2, ?3, ?4, ?5)", tricky,
                            std::numeric_limits<std::int64_t>::min(), 0.1, blob, nullptr);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, 1);
  // 18,446,744,073 needs more than 32 bits, so a narrowing bind would show up. The empty blob must
  // stay a blob, and an optional holding a value is bound as that value.
  ASSERT_TRUE(db.execute("INSERT INTO v(t, i, d, b, n) VALUES(?1, ?2, ?3, ?4, ?5)", with_nul, 18'446'744'073u,
                         -2.5, std::vector<std::uint8_t>{}, std::optional<std::string>("set")));
  // The id column is an INTEGER PRIMARY KEY, which SQLite uses as the rowid, so the second insert
  // gives 2.
  EXPECT_EQ(db.last_insert_rowid(), 2);

  auto st = db.prepare("SELECT t, i, d, b, n FROM v ORDER BY id");
  ASSERT_TRUE(st) << st.error();
  // step reports true while there is a row to read and false at the end, so both the result and
  // its value matter here.
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->column_count(), 5);
  EXPECT_EQ(st->column_name(0), "t");
  EXPECT_EQ(st->column_text(0), tricky);
  EXPECT_EQ(st->column_int64(1), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(st->column_type(2), SqlType::real);
  EXPECT_DOUBLE_EQ(st->column_double(2), 0.1);
  EXPECT_EQ(st->column_blob(3), blob);
  EXPECT_TRUE(st->column_is_null(4));
  EXPECT_EQ(st->column_optional_text(4), std::nullopt);

  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->column_text(0), with_nul);
  EXPECT_EQ(st->column_int64(1), 18'446'744'073);
  EXPECT_EQ(st->column_type(3), SqlType::blob);
  EXPECT_TRUE(st->column_blob(3).empty());
  EXPECT_EQ(st->column_optional_text(4), "set");
  EXPECT_FALSE(st->step().value());

  // The table survived the text that looks like SQL.
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM v").value(), 2);
}

TEST(Sqlite, EmptyTextStaysTextNotNull) {
  TempDir dir;
  Database db = open_own_or_die(dir / "e.db");
  auto st = db.prepare("SELECT typeof(?1)");
  ASSERT_TRUE(st);
  // A default string_view has a null data pointer, and SQLite binds a null text pointer as NULL.
  // The wrapper has to pass an empty text instead, which typeof makes visible.
  ASSERT_TRUE(st->bind(1, std::string_view()));
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->column_text(0), "text");
}

TEST(Sqlite, UnsignedAboveSignedRangeIsRefused) {
  TempDir dir;
  Database db = open_own_or_die(dir / "u.db");
  auto st = db.prepare("SELECT ?1");
  ASSERT_TRUE(st);
  // SQLite integers are signed 64-bit, so the largest signed value is the last one accepted. The
  // largest unsigned value would turn into -1 if it were merely cast.
  EXPECT_TRUE(st->bind(1, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  auto too_big = st->bind(1, std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().find("range"), std::string::npos);
}

TEST(Sqlite, StatementIsReusableAfterReset) {
  TempDir dir;
  Database db = open_own_or_die(dir / "lumra.db");
  create_history(db);
  auto insert = db.prepare("INSERT OR IGNORE INTO history(url_key, url, title, ts) VALUES(?1, ?2, ?3, ?4)");
  ASSERT_TRUE(insert);
  for (int i = 0; i < 3; ++i) {
    const std::string url = "https://e.com/" + std::to_string(i);
    ASSERT_TRUE(insert->bind_all(url, url, "", i));
    ASSERT_EQ(execute_statement(*insert).value(), 1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // round and the duplicate insert below depend on this call.
    insert->reset();
  }
  ASSERT_TRUE(insert->bind_all("https://e.com/0", "dup", "", 9));
  EXPECT_EQ(execute_statement(*insert).value(), 0);  // OR IGNORE: nothing changed
  // The stored times are 0, 1 and 2, so two lie below 2. Had the duplicate replaced the first row,
  // its time would be 9 and the count 1.
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM history WHERE ts < ?1", 2).value(), 2);
}

TEST(Sqlite, ExecuteStatementRefusesARowProducingStatement) {
  TempDir dir;
  Database db = open_own_or_die(dir / "x.db");
  auto st = db.prepare("SELECT 1");
  ASSERT_TRUE(st);
  // SELECT 1 yields a row where a finished statement is expected; this is reported as an error
  // instead of being dropped.
  auto r = execute_statement(*st);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("row"), std::string::npos);
}

TEST(Sqlite, ErrorsCarrySqliteMessages) {
  TempDir dir;
  Database db = open_own_or_die(dir / "x.db");
  auto bad = db.prepare("SELEKT 1");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("syntax error"), std::string::npos) << bad.error();

  auto missing = db.execute("INSERT INTO nowhere VALUES(?1)", 1);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no such table"), std::string::npos) << missing.error();

  create_history(db);
  // The title is left out and takes its default, so the NULL url is the one constraint that fails.
  auto constraint = db.execute("INSERT INTO history(url_key, url, ts) VALUES(?1, NULL, 1)", "k");
  ASSERT_FALSE(constraint);
  EXPECT_NE(constraint.error().find("NOT NULL"), std::string::npos) << constraint.error();

  auto range = db.prepare("SELECT ?1");
  ASSERT_TRUE(range);
  // The statement has a single parameter, so index 2 is out of range.
  EXPECT_FALSE(range->bind(2, 1));
}

// SQLite compiles just the first statement of a text, so a second one would be skipped without
// notice; refusing it makes that visible. Blanks after the semicolon are allowed, while a text of
// blanks contains no statement and is refused.
TEST(Sqlite, PrepareRefusesASecondStatement) {
  TempDir dir;
  Database db = open_own_or_die(dir / "x.db");
  EXPECT_TRUE(db.prepare("SELECT 1;  "));
  EXPECT_FALSE(db.prepare("SELECT 1; DROP TABLE x"));
  EXPECT_FALSE(db.prepare("   "));
}

TEST(Sqlite, PragmaUpdateRefusesAnythingButIdentifiersAndNumbers) {
  TempDir dir;
  Database db = open_own_or_die(dir / "x.db");
  EXPECT_TRUE(db.pragma_update("cache_size", "-2000"));
  EXPECT_TRUE(db.pragma_update("main.user_version", "3"));
  EXPECT_FALSE(db.pragma_update("user_version", "1; DROP TABLE x"));
  EXPECT_FALSE(db.pragma_update("user_version = 1; --", "1"));
  EXPECT_FALSE(db.pragma_update("journal_mode", "'wal'"));
  // Still the 3 set above, so the refused updates did not run in part.
  EXPECT_EQ(db.user_version().value(), 3);
}

TEST(Sqlite, DroppedTransactionRollsBack) {
  TempDir dir;
  Database db = open_own_or_die(dir / "lumra.db");
  create_history(db);
  // Written before begin, so it is already committed and must outlive the rollback.
  ASSERT_TRUE(db.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "a", "a", "", 1));
  {
    auto tx = db.begin();
    ASSERT_TRUE(tx) << tx.error();
    ASSERT_TRUE(db.execute("DELETE FROM history"));
    ASSERT_TRUE(db.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "b", "b", "", 2));
    // The same connection sees its own uncommitted delete. This shows that the row found after the
    // block was brought back by the rollback.
    EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM history WHERE url_key = ?1", "a").value(), 0);
    // A failing statement inside; the caller returns without committing.
    EXPECT_FALSE(db.execute("INSERT INTO history VALUES(?1, NULL, ?2, ?3)", "c", "", 3));
  }
  // Back to one row: the delete of "a" and the insert of "b" are both undone.
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM history").value(), 1);
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM history WHERE url_key = ?1", "a").value(), 1);
}

TEST(Sqlite, CommittedTransactionStays) {
  TempDir dir;
  Database db = open_own_or_die(dir / "lumra.db");
  create_history(db);
  {
    // Takes the write lock at once instead of at the first write.
    auto tx = db.begin(TransactionKind::immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "a", "a", "", 1));
    ASSERT_TRUE(commit_transaction(*tx));
    EXPECT_FALSE(tx->commit());  // already finished
  }
  // A separate connection sees only committed data, so finding the row proves that the commit took
  // effect.
  Database other = open_own_or_die(dir / "lumra.db");
  EXPECT_EQ(other.query_int64("SELECT COUNT(*) FROM history").value(), 1);
}

TEST(Sqlite, BusyTimeoutMakesASecondWriterWaitThenFail) {
  TempDir dir;
  Database first = open_own_or_die(dir / "lumra.db");
  create_history(first);
  Database second = open_own_or_die(dir / "lumra.db");
  // Replaces the 2000 ms that open_own sets.
  ASSERT_TRUE(second.execute_batch("PRAGMA busy_timeout = 50"));  // keep the test short
  // Holds the write lock for the rest of the test. It is declared after its database, so it is
  // destroyed and rolled back while the connection still exists.
  auto tx = first.begin(TransactionKind::immediate);
  ASSERT_TRUE(tx);
  auto blocked = second.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "x", "x", "", 1);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("locked"), std::string::npos) << blocked.error();
}

TEST(Sqlite, OpenWithFlagsSetsNothingElse) {
  TempDir dir;
  {
    // Creates the file and its table first, then closes it, because a read-only open cannot create
    // either.
    Database db = open_own_or_die(dir / "other.db");
    create_history(db);
  }
  auto ro = open_sqlite_with_flags(dir / "other.db", sqlite_open::read_only);
  ASSERT_TRUE(ro) << ro.error();
  // 0 is SQLite's own default, against 2000 for a database opened with open_own.
  EXPECT_EQ(ro->pragma_query("busy_timeout").value(), "0");
  EXPECT_EQ(ro->query_int64("SELECT COUNT(*) FROM history").value(), 0);
  auto write = ro->execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "a", "a", "", 1);
  ASSERT_FALSE(write);
  EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();

  auto missing = open_sqlite_with_flags(dir / "missing.db", sqlite_open::read_only);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  // The failed open must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(dir / "missing.db"));
}

TEST(Sqlite, OpenRefusesInvalidPaths) {
  // The length keeps the NUL inside the path; passed on as a C string it would end there and open
  // "/tmp/a". In the second path, 0xFF cannot occur in UTF-8, the encoding SQLite expects for file
  // names.
  EXPECT_FALSE(Database::open(std::string("/tmp/a\0b.db", 12), sqlite_open::own_database));
  EXPECT_FALSE(Database::open(std::string("/tmp/\xFF.db"), sqlite_open::own_database));
}

TEST(Sqlite, VacuumIntoAPathWithAnApostrophe) {
  TempDir dir;
  fs::create_directory(dir / "it's");
  Database db = open_own_or_die(dir / "it's" / "lumra.db");
  create_history(db);
  ASSERT_TRUE(db.execute("INSERT INTO history VALUES(?1, ?2, ?3, ?4)", "a", "a", "", 1));
  // An apostrophe ends an SQL text literal, so a path pasted unchanged into VACUUM INTO would
  // break the statement.
  auto r = db.vacuum_into(dir / "it's" / "lumra.db.bak.tmp");
  ASSERT_TRUE(r) << r.error();
  // The copy is opened as a database of its own, which shows that it holds the table and the row
  // without the source.
  auto copy = open_sqlite_with_flags(dir / "it's" / "lumra.db.bak.tmp", sqlite_open::read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->query_int64("SELECT COUNT(*) FROM history").value(), 1);
}

TEST(Sqlite, MovedDatabaseAndStatementStayUsable) {
  TempDir dir;
  Database a = open_own_or_die(dir / "m.db");
  // The connection now belongs to b, yet a is still destroyed at the end of the test, so the
  // emptied object must not close it. The same holds for the statement moved below.
  Database b = std::move(a);
  auto st = b.prepare("SELECT 7");
  ASSERT_TRUE(st);
  Statement moved = std::move(*st);
  ASSERT_TRUE(moved.step().value());
  EXPECT_EQ(moved.column_int64(0), 7);
}
