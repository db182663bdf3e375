#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::vault {

// Argon2id parameters written into every new master file.
inline constexpr std::uint32_t kMasterMemoryKib = 19456;
inline constexpr std::uint32_t kMasterPasses = 2;
inline constexpr std::uint32_t kMasterLanes = 1;

// Argon2id, version 0x13, 32-byte output, no secret and no associated data.
[[nodiscard]] std::expected<base::SecretKey32, std::string> derive_master_key(std::span<const std::uint8_t> password,
                                                                              std::span<const std::uint8_t> salt,
                                                                              std::uint32_t m, std::uint32_t t,
                                                                              std::uint32_t p);

}  // namespace lumra::vault
