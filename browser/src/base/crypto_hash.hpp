/*
 * Declares SHA-1 and SHA-256 over raw bytes or text; the results are binary digests, not hex, and
 * a failure throws std::runtime_error.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumra::base {

using Sha1Digest = std::array<std::uint8_t, 20>;
using Sha256Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Sha1Digest sha1(std::span<const std::uint8_t> data);
[[nodiscard]] Sha1Digest sha1(std::string_view text);
[[nodiscard]] Sha256Digest sha256(std::span<const std::uint8_t> data);
[[nodiscard]] Sha256Digest sha256(std::string_view text);

}  // namespace lumra::base
