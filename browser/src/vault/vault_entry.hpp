#pragma once

#include <cstdint>
#include <string>

namespace lumra::vault {

// One saved login, plain in memory; username, password and note are sealed
// only on disk.
struct VaultEntry {
  std::uint64_t id = 0;
  std::string origin;
  std::string title;
  std::string username;
  std::string password;
  std::string note;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t last_used = 0;

  friend bool operator==(const VaultEntry&, const VaultEntry&) = default;
};

[[nodiscard]] inline VaultEntry clone_vault_entry(const VaultEntry& entry) { return entry; }

}  // namespace lumra::vault
