/*
 * Keeps a list of origins in the never table of the password database, opening the database afresh
 * for each call. The file's existence is checked first, because opening would create it. The two
 * reads turn failures into an empty list or false, while the two changes share one helper and
 * report errors as text.
 */
#include "vault/never_list.hpp"

#include <sys/stat.h>

#include "vault/passwords_db.hpp"
#include "vault/utf8.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

// Any stat failure counts as no database, a folder that may not be searched included.
bool db_exists(const fs::path& profile_dir) {
  struct stat st {};
  return ::stat(passwords_db_path(profile_dir).c_str(), &st) == 0;
}

// Runs one statement with the origin as ?1.
std::expected<void, std::string> run_with_origin(const fs::path& profile_dir, const char* sql, std::string_view origin,
                                                 const char* prefix) {
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return std::unexpected(db.error());
  if (auto done = db->execute(sql, origin); !done) return std::unexpected(prefix + done.error());
  return {};
}

}  // namespace

std::vector<std::string> load_never_sites(const fs::path& profile_dir) {
  std::vector<std::string> sites;
  if (!db_exists(profile_dir)) return sites;
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return sites;
  auto query = db->prepare("SELECT origin FROM never ORDER BY origin");
  if (!query) return sites;
  // A failed step ends the loop just as the last row does, so the origins read so far are still
  // returned.
  for (auto row = query->step(); row && *row; row = query->step()) {
    if (query->column_type(0) != base::SqlType::text) continue;
    std::string origin = query->column_text(0);
    if (is_valid_utf8(origin)) sites.push_back(std::move(origin));
  }
  return sites;
}

bool is_never_site(const fs::path& profile_dir, std::string_view origin) {
  if (!db_exists(profile_dir)) return false;
  auto db = open_passwords_db_or_restore(passwords_db_path(profile_dir));
  if (!db) return false;
  auto query = db->prepare("SELECT 1 FROM never WHERE origin = ?1");
  if (!query || !query->bind_all(origin)) return false;
  const auto row = query->step();
  return row && *row;
}

std::expected<void, std::string> add_never_site(const fs::path& profile_dir, std::string_view origin) {
  if (!db_exists(profile_dir)) return std::unexpected("Хранилище паролей ещё не создано.");
  // An origin already in the table is ignored and counts as success.
  return run_with_origin(profile_dir, "INSERT OR IGNORE INTO never(origin) VALUES(?1)", origin,
                         "не удалось запомнить сайт: ");
}

std::expected<void, std::string> remove_never_site(const fs::path& profile_dir, std::string_view origin) {
  // Nothing to remove is success, both without a database and when the DELETE matches no row.
  if (!db_exists(profile_dir)) return {};
  return run_with_origin(profile_dir, "DELETE FROM never WHERE origin = ?1", origin, "не удалось убрать сайт: ");
}

}  // namespace lumra::vault
