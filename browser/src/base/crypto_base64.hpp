#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/crypto_secret.hpp"

namespace lumra::base {

// Standard alphabet with "=" padding.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// Accepts only canonical padded text: no white space, no missing padding,
// nothing outside the alphabet, no non-zero trailing bits.
[[nodiscard]] std::optional<Bytes> base64_decode_strict(std::string_view text);

}  // namespace lumra::base
