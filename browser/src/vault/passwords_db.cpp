#include "vault/passwords_db.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <system_error>

#include "vault/vault_file.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries("
    "id INTEGER PRIMARY KEY, origin TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "username TEXT NOT NULL, password TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', "
    "created INTEGER NOT NULL DEFAULT 0, updated INTEGER NOT NULL DEFAULT 0, last_used INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS idx_passwords_origin ON entries(origin);"
    "CREATE TABLE IF NOT EXISTS never(origin TEXT PRIMARY KEY);"
    "PRAGMA user_version = 1;";

// "passwords.db" with its extension replaced, as SQLite and the backup name them.
fs::path sibling(const fs::path& db, const char* extension) {
  fs::path p = db;
  p.replace_extension(extension);
  return p;
}

std::string db_error(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

std::expected<void, std::string> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  std::string text = message != nullptr ? message : db_error(db);
  sqlite3_free(message);
  return std::unexpected(text);
}

bool schema_needed(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) return true;
  bool needed = true;
  if (sqlite3_step(stmt) == SQLITE_ROW) needed = sqlite3_column_int64(stmt, 0) <= 0;
  sqlite3_finalize(stmt);
  return needed;
}

// The database and SQLite's side files take the database's mode; make sure
// it is private before SQLite creates any of them.
std::expected<void, std::string> make_files_private(const fs::path& path) {
  if (auto made = ensure_private_file(path); !made) return made;
  for (const char* extension : {"db-wal", "db-shm"}) {
    const fs::path side = sibling(path, extension);
    std::error_code ec;
    if (fs::exists(side, ec)) {
      if (auto made = ensure_private_file(side); !made) return made;
    }
  }
  return {};
}

}  // namespace

PasswordsDb::~PasswordsDb() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

PasswordsDb& PasswordsDb::operator=(PasswordsDb&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

std::expected<PasswordsDb, std::string> open_passwords_db(const fs::path& path) {
  if (path.has_parent_path()) {
    if (auto made = ensure_private_folder(path.parent_path()); !made) {
      return std::unexpected("каталог паролей: " + made.error());
    }
  }
  if (auto made = make_files_private(path); !made) return std::unexpected("открытие passwords.db: " + made.error());

  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  PasswordsDb db(raw);
  if (rc != SQLITE_OK) return std::unexpected("открытие passwords.db: " + db_error(raw));

  if (auto set = exec(raw, "PRAGMA journal_mode = 'WAL'"); !set) return std::unexpected("WAL паролей: " + set.error());
  if (auto set = exec(raw, "PRAGMA synchronous = 'NORMAL'"); !set) {
    return std::unexpected("sync паролей: " + set.error());
  }
  if (sqlite3_busy_timeout(raw, 2000) != SQLITE_OK) return std::unexpected("busy_timeout паролей: " + db_error(raw));
  if (schema_needed(raw)) {
    if (auto made = exec(raw, kSchema); !made) return std::unexpected("схема passwords.db: " + made.error());
  }
  return db;
}

std::expected<PasswordsDb, std::string> open_passwords_db_or_restore(const fs::path& path) {
  auto first = open_passwords_db(path);
  if (first) return first;
  const fs::path backup = sibling(path, "db.bak");
  struct stat st {};
  if (::stat(backup.c_str(), &st) != 0) return first;

  std::error_code ec;
  fs::remove(sibling(path, "db-wal"), ec);
  fs::remove(sibling(path, "db-shm"), ec);
  if (auto copied = copy_private_file_atomically(backup, path); !copied) {
    return std::unexpected("не удалось восстановить passwords.db из копии: " + copied.error());
  }
  auto second = open_passwords_db(path);
  if (second) return second;
  return std::unexpected("открытие passwords.db: " + second.error() + " (сбой: " + first.error() +
                         ", резервная копия тоже не открылась)");
}

}  // namespace lumra::vault
