/*
 * Names the vault's key, master and database files inside a profile folder; the functions only
 * join paths and neither create nor check anything on disk.
 */
#pragma once

#include <filesystem>

namespace lumra::vault {

// The vault's files in a profile folder.
inline std::filesystem::path passwords_key_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "passwords.key";
}
inline std::filesystem::path passwords_master_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "passwords.master";
}
inline std::filesystem::path passwords_db_path(const std::filesystem::path& profile_dir) {
  return profile_dir / "passwords.db";
}

}  // namespace lumra::vault
