#pragma once

#include <vector>

#include "base/crypto_secret.hpp"
#include "vault/vault_entry.hpp"

namespace lumra::vault {

// The open vault: every entry decrypted, and the data key that seals them.
struct VaultState {
  std::vector<VaultEntry> entries;
  base::SecretKey32 key;
  bool has_master = false;
};

}  // namespace lumra::vault
