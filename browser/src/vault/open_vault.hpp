#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/secrets/secret_protector.hpp"
#include "vault/vault_state.hpp"

namespace lumra::vault {

// The older single-file vault of a profile, and its name once migrated.
inline std::filesystem::path legacy_vault_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "vault.json";
}
inline std::filesystem::path migrated_legacy_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "vault.json.migrated";
}

// Opens the profile's vault by the files it holds: the master file (needs the
// master password), else the key file (the password is not used), else the
// older "vault.json" (migrated with the master password). The error text is
// meant for the user.
[[nodiscard]] std::expected<VaultState, std::string> open_vault(const std::filesystem::path& profile_dir,
                                                                std::string_view master_password,
                                                                platform::secrets::SecretProtector& protector);

// Moves "vault.json" into the current files under a fresh data key protected
// by the same master password. The database is written before the master
// file, so a failure leaves the older vault to be migrated again.
[[nodiscard]] std::expected<VaultState, std::string> migrate_legacy_vault(const std::filesystem::path& profile_dir,
                                                                          std::string_view master_password);

}  // namespace lumra::vault
