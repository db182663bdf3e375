// Loading and rewriting the entries of "passwords.db".
#include <sqlite3.h>

#include <memory>
#include <optional>

#include "vault/field_seal.hpp"
#include "vault/passwords_db.hpp"
#include "vault/utf8.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

struct StmtFree {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFree>;

constexpr const char* kSelect =
    "SELECT id, origin, title, username, password, note, created, updated, last_used FROM entries ORDER BY id";
constexpr const char* kInsert =
    "INSERT INTO entries(id, origin, title, username, password, note, created, updated, last_used) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

std::optional<std::uint64_t> column_u64(sqlite3_stmt* stmt, int col) {
  if (sqlite3_column_type(stmt, col) != SQLITE_INTEGER) return std::nullopt;
  const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

std::optional<std::string> column_text(sqlite3_stmt* stmt, int col) {
  if (sqlite3_column_type(stmt, col) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  std::string out(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

// One row into an entry with the sealed fields opened.
std::expected<VaultEntry, std::string> read_row(sqlite3_stmt* stmt, const base::SecretKey32& key) {
  VaultEntry entry;
  std::optional<std::string> sealed[3];
  const auto id = column_u64(stmt, 0);
  auto origin = column_text(stmt, 1);
  auto title = column_text(stmt, 2);
  for (int i = 0; i < 3; ++i) sealed[i] = column_text(stmt, 3 + i);
  const auto created = column_u64(stmt, 6);
  const auto updated = column_u64(stmt, 7);
  const auto last_used = column_u64(stmt, 8);
  if (!id || !origin || !title || !sealed[0] || !sealed[1] || !sealed[2] || !created || !updated || !last_used) {
    return std::unexpected("чтение пароля: столбец неверного типа или не UTF-8");
  }
  std::string* plain[3] = {&entry.username, &entry.password, &entry.note};
  for (int i = 0; i < 3; ++i) {
    auto opened = open_field(key, *sealed[i]);
    if (!opened) return std::unexpected(opened.error());
    *plain[i] = std::move(*opened);
  }
  entry.id = *id;
  entry.origin = std::move(*origin);
  entry.title = std::move(*title);
  entry.created = *created;
  entry.updated = *updated;
  entry.last_used = *last_used;
  return entry;
}

std::expected<void, std::string> insert_entry(sqlite3* db, const VaultEntry& entry, const base::SecretKey32& key) {
  std::string sealed[3];
  const std::string* plain[3] = {&entry.username, &entry.password, &entry.note};
  for (int i = 0; i < 3; ++i) {
    auto s = seal_field(key, *plain[i]);
    if (!s) return std::unexpected(s.error());
    sealed[i] = std::move(*s);
  }
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kInsert, -1, &raw, nullptr) != SQLITE_OK) {
    return std::unexpected("не удалось сохранить пароль: " + std::string(sqlite3_errmsg(db)));
  }
  Stmt stmt(raw);
  sqlite3_bind_int64(raw, 1, static_cast<sqlite3_int64>(entry.id));
  sqlite3_bind_text(raw, 2, entry.origin.data(), static_cast<int>(entry.origin.size()), SQLITE_STATIC);
  sqlite3_bind_text(raw, 3, entry.title.data(), static_cast<int>(entry.title.size()), SQLITE_STATIC);
  for (int i = 0; i < 3; ++i) {
    sqlite3_bind_text(raw, 4 + i, sealed[i].data(), static_cast<int>(sealed[i].size()), SQLITE_STATIC);
  }
  sqlite3_bind_int64(raw, 7, static_cast<sqlite3_int64>(entry.created));
  sqlite3_bind_int64(raw, 8, static_cast<sqlite3_int64>(entry.updated));
  sqlite3_bind_int64(raw, 9, static_cast<sqlite3_int64>(entry.last_used));
  if (sqlite3_step(raw) != SQLITE_DONE) {
    return std::unexpected("не удалось сохранить пароль: " + std::string(sqlite3_errmsg(db)));
  }
  return {};
}

std::expected<void, std::string> exec(sqlite3* db, const char* sql, const char* prefix) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return std::unexpected(prefix + std::string(sqlite3_errmsg(db)));
}

std::expected<void, std::string> rewrite_table(sqlite3* db, const VaultState& vault) {
  if (auto begun = exec(db, "BEGIN DEFERRED", "не удалось начать запись паролей: "); !begun) return begun;
  auto written = [&]() -> std::expected<void, std::string> {
    if (auto cleared = exec(db, "DELETE FROM entries", "не удалось очистить старые пароли: "); !cleared) return cleared;
    for (const auto& entry : vault.entries) {
      if (auto inserted = insert_entry(db, entry, vault.key); !inserted) return inserted;
    }
    return exec(db, "COMMIT", "не удалось завершить запись паролей: ");
  }();
  if (!written && sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return written;
}

}  // namespace

std::expected<std::vector<VaultEntry>, std::string> load_vault_entries(const fs::path& profile_dir,
                                                                       const base::SecretKey32& key) {
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return std::unexpected(db.error());
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db->handle(), kSelect, -1, &raw, nullptr) != SQLITE_OK) {
    return std::unexpected("чтение паролей: " + std::string(sqlite3_errmsg(db->handle())));
  }
  Stmt stmt(raw);
  std::vector<VaultEntry> entries;
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return std::unexpected("чтение пароля: " + std::string(sqlite3_errmsg(db->handle())));
    auto entry = read_row(raw, key);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<void, std::string> write_vault_entries(const fs::path& profile_dir, const VaultState& vault) {
  const fs::path path = passwords_db_path(profile_dir);
  {
    auto db = open_passwords_db_or_restore(path);
    if (!db) return std::unexpected(db.error());
    if (auto written = rewrite_table(db->handle(), vault); !written) return written;
    sqlite3_exec(db->handle(), "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
  }
  // The backup is only a convenience: failing to refresh it fails nothing.
  fs::path backup = path;
  backup.replace_extension("db.bak");
  (void)copy_private_file_atomically(path, backup);
  return {};
}

}  // namespace lumra::vault
