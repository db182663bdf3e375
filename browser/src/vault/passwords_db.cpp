/*
 * Opens the password database and, if that fails, puts its backup in place and tries again. A
 * plain open makes the folder and files private, opens SQLite, sets the connection up and creates
 * the tables when needed; the first step that fails ends it with its own error text. The restoring
 * open wraps two such attempts around moving the broken file away and copying the backup in.
 */
#include "vault/passwords_db.hpp"

#include <sys/stat.h>

#include <system_error>

#include "base/damaged_copies.hpp"
#include "base/log.hpp"
#include "vault/vault_file.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

// Each CREATE tolerates what is already there, and user_version is set last. A batch that stops
// early leaves the version at 0, so the next open runs it again.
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
  // The dot is added by replace_extension: "db-wal" gives "passwords.db-wal" and "db.bak" gives
  // "passwords.db.bak".
  fs::path p = db;
  p.replace_extension(extension);
  return p;
}

// The database and SQLite's side files take the database's mode; make sure
// it is private before SQLite creates any of them.
std::expected<void, std::string> make_files_private(const fs::path& path) {
  if (auto made = ensure_private_file(path); !made) return made;
  for (const char* extension : {"db-wal", "db-shm"}) {
    const fs::path side = sibling(path, extension);
    struct stat st {};
    // Only side files already present are handled, and lstat looks at the name itself without
    // following a link.
    if (::lstat(side.c_str(), &st) == 0) {
      if (auto made = ensure_private_file(side); !made) return made;
    }
  }
  return {};
}

// A version that can't be read also asks for the schema, which is harmless to run twice.
bool schema_needed(base::Database& db) {
  const auto version = db.user_version();
  return !version || *version <= 0;
}

}  // namespace

std::expected<base::Database, std::string> open_passwords_db(const fs::path& path) {
  if (path.has_parent_path()) {
    if (auto made = ensure_private_folder(path.parent_path()); !made) {
      return std::unexpected("каталог паролей: " + made.error());
    }
  }
  if (auto made = make_files_private(path); !made) return std::unexpected("открытие passwords.db: " + made.error());

  auto db = base::open_sqlite_with_flags(path, base::sqlite_open::own_database);
  if (!db) return std::unexpected("открытие passwords.db: " + db.error());
  if (auto set = base::pragma_update(*db, "journal_mode", "WAL"); !set) {
    return std::unexpected("WAL паролей: " + set.error());
  }
  if (auto set = base::pragma_update(*db, "synchronous", "NORMAL"); !set) {
    return std::unexpected("sync паролей: " + set.error());
  }
  if (auto set = base::set_busy_timeout(*db); !set) return std::unexpected("busy_timeout паролей: " + set.error());
  if (schema_needed(*db)) {
    if (auto made = db->execute_batch(kSchema); !made) return std::unexpected("схема passwords.db: " + made.error());
  }
  return db;
}

std::expected<base::Database, std::string> open_passwords_db_or_restore(const fs::path& path) {
  auto first = open_passwords_db(path);
  if (first) return first;
  const fs::path backup = sibling(path, "db.bak");
  struct stat st {};
  // Without a backup the database stays where it is and the caller gets the first error.
  if (::stat(backup.c_str(), &st) != 0) return first;

  // The damaged file is kept (with its WAL) beside the restored one: it may
  // hold logins the backup lacks.
  if (auto aside = base::move_broken_db_aside(path)) {
    log_error("passwords.db повреждён: " + first.error() + "; сохранён как " + aside->string());
  } else {
    // The old file was not moved aside, so its log and shared memory files are deleted; SQLite
    // could otherwise apply the old log to the restored copy. Errors in deleting are ignored.
    std::error_code ec;
    fs::remove(sibling(path, "db-wal"), ec);
    fs::remove(sibling(path, "db-shm"), ec);
  }
  // A copy rather than a move, so the backup is still there if the second open fails.
  if (auto copied = copy_private_file_atomically(backup, path); !copied) {
    return std::unexpected("не удалось восстановить passwords.db из копии: " + copied.error());
  }
  auto second = open_passwords_db(path);
  if (second) return second;
  return std::unexpected("открытие passwords.db: " + second.error() + " (сбой: " + first.error() +
                         ", резервная копия тоже не открылась)");
}

}  // namespace lumra::vault
