#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/crypto_secret.hpp"
#include "base/sqlite.hpp"
#include "vault/vault_entry.hpp"
#include "vault/vault_state.hpp"

namespace lumra::vault {

// Opens (creating when missing) the database at the path: WAL, synchronous
// NORMAL, busy timeout 2000 ms, schema created while user_version is 0.
[[nodiscard]] std::expected<base::Database, std::string> open_passwords_db(const std::filesystem::path& path);

// As open_passwords_db; when that fails and a backup "<db>.bak" exists, the
// backup replaces the database and the open is tried once more.
[[nodiscard]] std::expected<base::Database, std::string> open_passwords_db_or_restore(const std::filesystem::path& path);

// Every entry of the profile's database, opened with the data key, by id.
[[nodiscard]] std::expected<std::vector<VaultEntry>, std::string> load_vault_entries(
    const std::filesystem::path& profile_dir, const base::SecretKey32& key);

// Told (entries written, entries in all) every kWriteProgressStep entries.
using WriteProgress = std::function<void(std::size_t done, std::size_t total)>;
inline constexpr std::size_t kWriteProgressStep = 2000;

// Replaces every entry of the profile's database with the open vault's list
// in one transaction, then refreshes the backup.
[[nodiscard]] std::expected<void, std::string> write_vault_entries(const std::filesystem::path& profile_dir,
                                                                   const VaultState& vault,
                                                                   const WriteProgress& progress = {});

// The rows one change touched: entries of the open vault written again (or
// first) by id, and ids whose rows go.
struct VaultRows {
  std::vector<std::uint64_t> written{};
  std::vector<std::uint64_t> removed{};
};

// Writes only those rows in one transaction, then refreshes the backup as
// a whole rewrite does. A change to one login seals and writes one row, not
// the whole vault. An id in `written` that the list lacks is skipped, so
// `vault` may hold only the written logins.
[[nodiscard]] std::expected<void, std::string> write_vault_rows(const std::filesystem::path& profile_dir,
                                                                const VaultState& vault, const VaultRows& rows,
                                                                const WriteProgress& progress = {});

// Sets the last use of one login in its row, nothing else: a fill, made on
// every page a login is filled into, seals nothing and copies no backup.
[[nodiscard]] std::expected<void, std::string> write_last_used(const std::filesystem::path& profile_dir,
                                                               std::uint64_t id, std::uint64_t last_used);

}  // namespace lumra::vault
