#include "vault/never_list.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

#include "vault/passwords_db.hpp"
#include "vault/utf8.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

struct StmtFree {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFree>;

bool db_exists(const fs::path& profile_dir) {
  struct stat st {};
  return ::stat(passwords_db_path(profile_dir).c_str(), &st) == 0;
}

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(raw);
}

// Runs one statement with the origin as ?1.
std::expected<void, std::string> run_with_origin(const fs::path& profile_dir, const char* sql, std::string_view origin,
                                                 const char* prefix) {
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return std::unexpected(db.error());
  Stmt stmt = prepare(db->handle(), sql);
  if (!stmt) return std::unexpected(prefix + std::string(sqlite3_errmsg(db->handle())));
  sqlite3_bind_text(stmt.get(), 1, origin.data(), static_cast<int>(origin.size()), SQLITE_STATIC);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return std::unexpected(prefix + std::string(sqlite3_errmsg(db->handle())));
  return {};
}

}  // namespace

std::vector<std::string> load_never_sites(const fs::path& profile_dir) {
  std::vector<std::string> sites;
  if (!db_exists(profile_dir)) return sites;
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return sites;
  Stmt stmt = prepare(db->handle(), "SELECT origin FROM never ORDER BY origin");
  if (!stmt) return sites;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt.get(), 0) != SQLITE_TEXT) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string origin(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    if (is_valid_utf8(origin)) sites.push_back(std::move(origin));
  }
  return sites;
}

bool is_never_site(const fs::path& profile_dir, std::string_view origin) {
  if (!db_exists(profile_dir)) return false;
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return false;
  Stmt stmt = prepare(db->handle(), "SELECT 1 FROM never WHERE origin = ?1");
  if (!stmt) return false;
  sqlite3_bind_text(stmt.get(), 1, origin.data(), static_cast<int>(origin.size()), SQLITE_STATIC);
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

std::expected<void, std::string> add_never_site(const fs::path& profile_dir, std::string_view origin) {
  if (!db_exists(profile_dir)) return std::unexpected("Хранилище паролей ещё не создано.");
  return run_with_origin(profile_dir, "INSERT OR IGNORE INTO never(origin) VALUES(?1)", origin,
                         "не удалось запомнить сайт: ");
}

std::expected<void, std::string> remove_never_site(const fs::path& profile_dir, std::string_view origin) {
  if (!db_exists(profile_dir)) return {};
  return run_with_origin(profile_dir, "DELETE FROM never WHERE origin = ?1", origin, "не удалось убрать сайт: ");
}

}  // namespace lumra::vault
