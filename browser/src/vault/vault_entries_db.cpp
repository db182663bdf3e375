// Loading and rewriting the entries of "passwords.db".
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "vault/field_seal.hpp"
#include "vault/passwords_db.hpp"
#include "vault/utf8.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

// read_row picks columns by position, 0 for id to 8 for last_used, so a change to this list must
// be made there too.
constexpr const char* kSelect =
    "SELECT id, origin, title, username, password, note, created, updated, last_used FROM entries ORDER BY id";
// insert_entry binds ?1 to ?9 by position and accepts either this statement or kReplace, so both
// must keep the same parameter order.
constexpr const char* kInsert =
    "INSERT INTO entries(id, origin, title, username, password, note, created, updated, last_used) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// One login written again in place of its row, or first.
constexpr const char* kReplace =
    "INSERT OR REPLACE INTO entries(id, origin, title, username, password, note, created, updated, last_used) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// The type is checked first because SQLite would otherwise convert: a NULL or a text would read as
// a number instead of being noticed. A stored negative number becomes 0.
std::optional<std::uint64_t> column_u64(const base::Statement& row, int col) {
  if (row.column_type(col) != base::SqlType::integer) return std::nullopt;
  const std::int64_t v = row.column_int64(col);
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// Gives nothing for a NULL, another type or malformed UTF-8. Empty text is a value like any other,
// so callers must test the optional and not the string.
std::optional<std::string> column_text(const base::Statement& row, int col) {
  if (row.column_type(col) != base::SqlType::text) return std::nullopt;
  std::string text = row.column_text(col);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// One row into an entry with the sealed fields opened.
std::expected<VaultEntry, std::string> read_row(const base::Statement& row, const base::SecretKey32& key) {
  VaultEntry entry;
  std::optional<std::string> sealed[3];
  const auto id = column_u64(row, 0);
  auto origin = column_text(row, 1);
  auto title = column_text(row, 2);
  // Columns 3, 4 and 5 are username, password and note, the same order as the plain array below;
  // the shared index ties them together.
  for (int i = 0; i < 3; ++i) sealed[i] = column_text(row, 3 + i);
  const auto created = column_u64(row, 6);
  const auto updated = column_u64(row, 7);
  const auto last_used = column_u64(row, 8);
  // Every column is required. An entry with an unset note must therefore still hold a sealed text
  // in that column, not NULL.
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

// Seals the three secret fields before running the statement, so a sealing error returns before
// this row is touched. It opens no transaction itself: the callers wrap it in one, which also
// undoes the rows written earlier.
std::expected<void, std::string> insert_entry(base::Database& db, const VaultEntry& entry,
                                              const base::SecretKey32& key, const char* sql = kInsert) {
  std::string sealed[3];
  const std::string* plain[3] = {&entry.username, &entry.password, &entry.note};
  for (int i = 0; i < 3; ++i) {
    auto s = seal_field(key, *plain[i]);
    if (!s) return std::unexpected(s.error());
    sealed[i] = std::move(*s);
  }
  // The origin, the title and the three times go in unsealed; write_last_used relies on that to
  // change a time without the key.
  auto inserted = db.execute(sql, entry.id, entry.origin, entry.title, sealed[0], sealed[1], sealed[2],
                             entry.created, entry.updated, entry.last_used);
  if (!inserted) return std::unexpected("не удалось сохранить пароль: " + inserted.error());
  return {};
}

// DELETE and INSERTs in one transaction; on any failure the transaction's
// destructor rolls back and the table keeps its previous rows.
std::expected<void, std::string> rewrite_table(base::Database& db, const VaultState& vault,
                                               const WriteProgress& progress) {
  // Deferred means SQLite takes the write lock at the first statement that writes, here the
  // DELETE, so a busy database may show up as that statement's error rather than as a failed
  // begin.
  auto transaction = db.begin(base::TransactionKind::deferred);
  if (!transaction) return std::unexpected("не удалось начать запись паролей: " + transaction.error());
  if (auto cleared = db.execute("DELETE FROM entries"); !cleared) {
    return std::unexpected("не удалось очистить старые пароли: " + cleared.error());
  }
  const std::size_t total = vault.entries.size();
  for (std::size_t i = 0; i < total; ++i) {
    if (auto inserted = insert_entry(db, vault.entries[i], vault.key); !inserted) return inserted;
    // Called inside the open transaction, after each full step. A step of 100 with 250 entries
    // would report 100 and 200 but not 250, so the caller can't take the last call as the end.
    if (progress && (i + 1) % kWriteProgressStep == 0) progress(i + 1, total);
  }
  if (auto committed = base::commit_transaction(*transaction); !committed) {
    return std::unexpected("не удалось завершить запись паролей: " + committed.error());
  }
  return {};
}

}  // namespace

// Reads the whole table into memory, ordered by id. It gives all entries or an error, never a
// partial list.
std::expected<std::vector<VaultEntry>, std::string> load_vault_entries(const fs::path& profile_dir,
                                                                       const base::SecretKey32& key) {
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return std::unexpected(db.error());
  auto query = db->prepare(kSelect);
  if (!query) return std::unexpected("чтение паролей: " + query.error());
  std::vector<VaultEntry> entries;
  for (;;) {
    const auto row = query->step();
    if (!row) return std::unexpected("чтение пароля: " + row.error());
    // The step has two layers: no value means a database error, handled above, while a false value
    // means there are no more rows.
    if (!*row) break;
    auto entry = read_row(*query, key);
    // One unreadable row fails the whole load. Skipping it would be dangerous: a later
    // write_vault_entries deletes every row and puts back only what is in memory, so the skipped
    // login would be lost.
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

namespace {

// Only the named rows, in one transaction as the whole rewrite.
std::expected<void, std::string> change_rows(base::Database& db, const VaultState& vault, const VaultRows& rows,
                                             const WriteProgress& progress) {
  auto transaction = db.begin(base::TransactionKind::deferred);
  if (!transaction) return std::unexpected("не удалось начать запись паролей: " + transaction.error());
  // Removals come before writes, so an id named in both lists ends up stored if the vault still
  // has it. Deleting an id that has no row is not an error.
  for (const std::uint64_t id : rows.removed) {
    if (auto gone = db.execute("DELETE FROM entries WHERE id = ?1", id); !gone) {
      return std::unexpected("не удалось удалить пароль: " + gone.error());
    }
  }
  if (!rows.written.empty()) {
    // Indexes the entries once so that each written id does not need a scan of the vault. The
    // pointers refer into vault.entries, which must not change while this runs.
    std::unordered_map<std::uint64_t, const VaultEntry*> by_id;
    by_id.reserve(vault.entries.size());
    for (const auto& e : vault.entries) by_id.emplace(e.id, &e);
    const std::size_t total = rows.written.size();
    for (std::size_t i = 0; i < total; ++i) {
      const auto found = by_id.find(rows.written[i]);
      // An id the vault no longer holds is passed over without an error, yet it still counts
      // towards the progress below.
      if (found != by_id.end()) {
        if (auto inserted = insert_entry(db, *found->second, vault.key, kReplace); !inserted) return inserted;
      }
      if (progress && (i + 1) % kWriteProgressStep == 0) progress(i + 1, total);
    }
  }
  if (auto committed = base::commit_transaction(*transaction); !committed) {
    return std::unexpected("не удалось завершить запись паролей: " + committed.error());
  }
  return {};
}

// Opens the database, runs the write and, once it is committed, puts every
// page into the main file and copies it over the backup.
template <typename Write>
std::expected<void, std::string> write_then_back_up(const fs::path& profile_dir, Write&& write) {
  const fs::path path = passwords_db_path(profile_dir);
  {
    // The connection lives only in this block, so it is gone before the file is copied. A failed
    // open or write returns from here and leaves the previous backup as it was.
    auto db = open_passwords_db_or_restore(path);
    if (!db) return std::unexpected(db.error());
    if (auto written = write(*db); !written) return written;
    (void)db->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  }
  // The backup is only a convenience: failing to refresh it fails nothing.
  fs::path backup = path;
  // Replaces ".db" as a whole, so "passwords.db" gives "passwords.db.bak" beside it.
  backup.replace_extension("db.bak");
  (void)copy_private_file_atomically(path, backup);
  return {};
}

}  // namespace

// Seals and stores every entry again, so the cost grows with the whole vault; write_vault_rows
// suits a change to a few logins.
std::expected<void, std::string> write_vault_entries(const fs::path& profile_dir, const VaultState& vault,
                                                     const WriteProgress& progress) {
  return write_then_back_up(profile_dir, [&](base::Database& db) { return rewrite_table(db, vault, progress); });
}

// The vault must already hold the new contents of rows.written, because only ids are passed and
// the fields are looked up in it.
std::expected<void, std::string> write_vault_rows(const fs::path& profile_dir, const VaultState& vault,
                                                  const VaultRows& rows, const WriteProgress& progress) {
  return write_then_back_up(profile_dir, [&](base::Database& db) { return change_rows(db, vault, rows, progress); });
}

// Needs neither the key nor the open vault, as the time is stored unsealed. The single UPDATE
// commits by itself and the backup is not refreshed, so that keeps the older time until the next
// full or row write. An unknown id changes nothing and still succeeds.
std::expected<void, std::string> write_last_used(const fs::path& profile_dir, std::uint64_t id,
                                                 std::uint64_t last_used) {
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return std::unexpected(db.error());
  if (auto set = db->execute("UPDATE entries SET last_used = ?1 WHERE id = ?2", last_used, id); !set) {
    return std::unexpected("не удалось записать время входа: " + set.error());
  }
  return {};
}

}  // namespace lumra::vault
