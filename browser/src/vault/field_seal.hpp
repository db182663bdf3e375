#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/crypto_secret.hpp"
#include "vault/vault_state.hpp"

namespace lumra::vault {

// A sealed field: Base64 of a fresh 12-byte nonce, the AES-256-GCM
// ciphertext of the text's bytes and the 16-byte tag.
[[nodiscard]] std::expected<std::string, std::string> seal_field(const base::SecretKey32& key, std::string_view text);
[[nodiscard]] std::expected<std::string, std::string> open_field(const base::SecretKey32& key, std::string_view sealed);

[[nodiscard]] inline std::expected<std::string, std::string> encrypt_password(const VaultState& vault,
                                                                              std::string_view text) {
  return seal_field(vault.key, text);
}
[[nodiscard]] inline std::expected<std::string, std::string> decrypt_password(const VaultState& vault,
                                                                              std::string_view sealed) {
  return open_field(vault.key, sealed);
}

}  // namespace lumra::vault
