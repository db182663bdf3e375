#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::platform::secrets {

// Where the wrapping key of an envelope is kept; recorded in the envelope so
// that a blob is always opened with the key that made it.
enum class KeyStore : std::uint8_t {
  keyring = 1,   // the desktop keyring (Secret Service)
  key_file = 2,  // the per-user key file
  fake = 0xFE,   // the in-memory key of the test double
};

// Blob layout: "LUMRASP" | version 1 | store | 12-byte nonce | AES-256-GCM
// ciphertext and tag. The first nine bytes and the entropy are authenticated.
inline constexpr std::size_t kEnvelopeHeaderSize = 9;
inline constexpr std::size_t kEnvelopeOverhead = kEnvelopeHeaderSize + 12 + 16;

[[nodiscard]] std::expected<base::Bytes, std::string> seal_envelope(const base::SecretKey32& key, KeyStore store,
                                                                    std::span<const std::uint8_t> data,
                                                                    std::span<const std::uint8_t> entropy);

// The store named by a well-formed header, or none.
[[nodiscard]] std::optional<KeyStore> envelope_store(std::span<const std::uint8_t> blob);

[[nodiscard]] std::expected<base::SecretBytes, std::string> open_envelope(const base::SecretKey32& key,
                                                                          std::span<const std::uint8_t> blob,
                                                                          std::span<const std::uint8_t> entropy);

}  // namespace lumra::platform::secrets
