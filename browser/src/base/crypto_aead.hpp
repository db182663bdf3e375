#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "base/crypto_secret.hpp"

namespace lumra::base {

inline constexpr std::size_t kGcmKeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

// Why an AES-256-GCM call failed; callers map each to their own message.
enum class AeadError {
  setup,           // the cipher context or key could not be set up
  operation,       // encrypting or decrypting the data failed
  authentication,  // the tag did not verify (wrong key or altered data)
};

// AES-256-GCM: gives ciphertext followed by the 16-byte tag.
[[nodiscard]] std::expected<Bytes, AeadError> aes256_gcm_seal(std::span<const std::uint8_t, kGcmKeySize> key,
                                                              std::span<const std::uint8_t, kGcmNonceSize> nonce,
                                                              std::span<const std::uint8_t> plaintext,
                                                              std::span<const std::uint8_t> aad = {});

// Opens ciphertext-and-tag; the plaintext is key material or a secret, so it
// comes back in a buffer that wipes itself.
[[nodiscard]] std::expected<SecretBytes, AeadError> aes256_gcm_open(std::span<const std::uint8_t, kGcmKeySize> key,
                                                                    std::span<const std::uint8_t, kGcmNonceSize> nonce,
                                                                    std::span<const std::uint8_t> sealed,
                                                                    std::span<const std::uint8_t> aad = {});

}  // namespace lumra::base
