#include "storage/main_db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS history ("
    "url_key TEXT PRIMARY KEY, url TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', ts INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS history_ts ON history(ts);"
    "CREATE TABLE IF NOT EXISTS bookmarks ("
    "url_key TEXT PRIMARY KEY, url TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', added INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS bookmarks_added ON bookmarks(added);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Open errors carry only SQLite's message; whether the file itself is bad is
// asked again with a read of the schema, which fails the same way on a
// damaged file and differently on a busy or locked one.
bool file_is_corrupt(base::Database& db) {
  const int rc = sqlite3_exec(db.handle(), "SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr) & 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// A file whose first page is sound opens and sets up without complaint even
// when the pages of its tables are damaged; the load's first reads would
// then fail with "malformed" and the history would show empty beside a good
// backup. Counting a column no index holds reads every row of both tables,
// so such a file fails here, as a damaged one, while a backup can still
// replace it.
std::expected<void, MainDbOpenError> read_tables(base::Database& db) {
  for (const char* sql : {"SELECT COUNT(title) FROM history", "SELECT COUNT(title) FROM bookmarks"}) {
    auto n = db.query_int64(sql);
    if (n) continue;
    // Any other failure (a later layout without the table, a lock) is the
    // load's to report, as before.
    const int rc = sqlite3_errcode(db.handle()) & 0xff;
    if (rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB) return {};
    return std::unexpected(MainDbOpenError{"чтение базы: " + n.error(), true});
  }
  return {};
}

std::unexpected<MainDbOpenError> open_failed(base::Database& db, std::string_view prefix, const std::string& error) {
  return std::unexpected(MainDbOpenError{std::string(prefix) + error, file_is_corrupt(db)});
}

std::expected<void, std::string> set_up(base::Database& db) {
  if (auto r = base::pragma_update(db, "journal_mode", "WAL"); !r) return r;
  if (auto r = base::pragma_update(db, "synchronous", "NORMAL"); !r) return r;
  return base::set_busy_timeout(db);
}

std::expected<void, std::string> ensure_schema(base::Database& db) {
  auto version = db.user_version();
  if (!version) return std::unexpected(std::move(version.error()));
  // A later version is accepted as it is: there is no upgrade step.
  if (*version > 0) return {};
  if (auto r = db.execute_batch(kSchema); !r) return r;
  return base::pragma_update(db, "user_version", "1");
}

void renew_backup_if_due(base::Database& db, const fs::path& backup, const base::Clock& clock) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.unix_millis()));
  if (!backup_due(backup, now)) return;
  if (auto written = write_main_db_backup(db, backup); !written) {
    log_warn("резервная копия базы: " + written.error());
  }
}

std::expected<void, std::string> insert_each(base::Statement& insert, auto&& bind_row, auto&& rows) {
  for (const auto& row : rows) {
    insert.reset();
    if (auto bound = bind_row(insert, row); !bound) return bound;
    if (auto done = base::execute_statement(insert); !done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

}  // namespace

std::string url_key(std::string_view url) { return base::to_lower(url); }

fs::path main_db_path() { return current_profile_dir() / kMainDbFileName; }

fs::path main_db_backup_path() { return main_db_backup_path_for(main_db_path()); }

fs::path main_db_backup_path_for(const fs::path& db_path) { return db_path.parent_path() / kMainDbBackupFileName; }

std::expected<base::Database, MainDbOpenError> open_main_db_at(const fs::path& path, const base::Clock& clock) {
  auto db = base::open_sqlite_with_flags(path, base::sqlite_open::own_database);
  if (!db) return std::unexpected(MainDbOpenError{"открытие lumra.db: " + db.error(), false});
  if (auto r = set_up(*db); !r) return open_failed(*db, "настройка базы: ", r.error());
  if (auto r = ensure_schema(*db); !r) return open_failed(*db, "схема базы: ", r.error());
  if (auto r = read_tables(*db); !r) return std::unexpected(std::move(r.error()));
  renew_backup_if_due(*db, main_db_backup_path_for(path), clock);
  return std::move(*db);
}

std::expected<base::Database, MainDbOpenError> open_main_db() {
  return open_main_db_at(main_db_path(), base::system_clock());
}

bool backup_due(const fs::path& backup, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  const auto size = fs::file_size(backup, ec);
  if (ec || size == 0) return true;
  const auto written_file_time = fs::last_write_time(backup, ec);
  if (ec) return true;
  const auto written = std::chrono::file_clock::to_sys(written_file_time);
  if (written > now) return true;
  return now - written >= kBackupInterval;
}

std::expected<bool, std::string> write_main_db_backup(base::Database& db, const fs::path& backup) {
  auto rows = db.query_int64("SELECT (SELECT COUNT(*) FROM history) + (SELECT COUNT(*) FROM bookmarks)");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An empty database never replaces a backup that may still hold rows.
  if (*rows == 0) return false;
  const fs::path temp = backup.parent_path() / kMainDbBackupTempFileName;
  std::error_code ec;
  fs::remove(temp, ec);
  if (auto vacuumed = db.vacuum_into(temp); !vacuumed) return std::unexpected(std::move(vacuumed.error()));
  // rename() replaces the old backup in one step, so there is never a moment
  // without one.
  fs::rename(temp, backup, ec);
  if (ec) return std::unexpected(ec.message());
  return true;
}

std::expected<std::int64_t, std::string> bulk_insert_history(base::Database& db,
                                                             std::span<const HistoryEntry> entries) {
  auto transaction = db.begin(base::TransactionKind::deferred);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto r = db.execute("DELETE FROM history"); !r) return std::unexpected(std::move(r.error()));
  auto insert = db.prepare("INSERT OR IGNORE INTO history(url_key, url, title, ts) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  auto bind_row = [](base::Statement& s, const HistoryEntry& e) {
    return s.bind_all(url_key(e.url), e.url, e.title, e.ts);
  };
  if (auto r = insert_each(*insert, bind_row, entries); !r) return std::unexpected(std::move(r.error()));
  auto stored = cap_history_rows(db);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (auto r = base::commit_transaction(*transaction); !r) return std::unexpected(std::move(r.error()));
  return *stored;
}

std::expected<std::int64_t, std::string> bulk_insert_bookmarks(base::Database& db, std::span<const Bookmark> bookmarks,
                                                               std::uint64_t now_unix_seconds) {
  auto transaction = db.begin(base::TransactionKind::deferred);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto r = db.execute("DELETE FROM bookmarks"); !r) return std::unexpected(std::move(r.error()));
  auto insert = db.prepare("INSERT OR IGNORE INTO bookmarks(url_key, url, title, added) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  // The last entry gets now - 1; the counter also advances for an entry that
  // OR IGNORE drops, so the numbers keep their gaps.
  const std::uint64_t n = bookmarks.size();
  std::uint64_t added = now_unix_seconds >= n ? now_unix_seconds - n : 0;
  auto bind_row = [&added](base::Statement& s, const Bookmark& b) {
    return s.bind_all(url_key(b.url), b.url, b.title, added++);
  };
  if (auto r = insert_each(*insert, bind_row, bookmarks); !r) return std::unexpected(std::move(r.error()));
  if (auto r = base::commit_transaction(*transaction); !r) return std::unexpected(std::move(r.error()));
  return count_bookmarks(db);
}

std::expected<void, std::string> trim_history_rows(base::Database& db, std::int64_t n) {
  auto deleted =
      db.execute("DELETE FROM history WHERE url_key IN (SELECT url_key FROM history ORDER BY ts ASC LIMIT ?1)", n);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

std::expected<std::int64_t, std::string> cap_history_rows(base::Database& db) {
  auto count = count_history(db);
  if (!count) return count;
  if (*count <= kHistoryCap) return *count;
  if (auto r = trim_history_rows(db, *count - kHistoryCap); !r) return std::unexpected(std::move(r.error()));
  return kHistoryCap;
}

std::expected<std::int64_t, std::string> count_history(base::Database& db) {
  return db.query_int64("SELECT COUNT(*) FROM history");
}

std::expected<std::int64_t, std::string> count_bookmarks(base::Database& db) {
  return db.query_int64("SELECT COUNT(*) FROM bookmarks");
}

}  // namespace lumra::storage
