#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::base {

// Fills the buffer from the system's secure random generator.
[[nodiscard]] std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

[[nodiscard]] std::expected<Bytes, std::string> random_bytes(std::size_t count);

}  // namespace lumra::base
