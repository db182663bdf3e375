#pragma once

// How a "set" value is read: each rule gives nothing when the value does not
// fit, and the key's row picks its fallback.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumra::app::settings_cmds {

[[nodiscard]] std::optional<bool> read_on_off(const nlohmann::json& value);
// A non-negative integer below 2^64 (a number, or digits with an optional
// leading "+"), its low 32 bits.
[[nodiscard]] std::optional<std::uint32_t> read_number(const nlohmann::json& value);
// The whole number before its low 32 bits are taken.
[[nodiscard]] std::optional<std::uint64_t> read_number_wide(const nlohmann::json& value);
// A signed 64-bit integer (number or "+"/"-" digits text), its low 32 bits.
[[nodiscard]] std::optional<std::int32_t> read_signed(const nlohmann::json& value);
[[nodiscard]] std::optional<std::string> read_text(const nlohmann::json& value);
[[nodiscard]] std::optional<std::string> read_trimmed(const nlohmann::json& value);
// The text when it is one of `accepted` exactly, else `fallback`.
[[nodiscard]] std::string read_choice(const nlohmann::json& value, std::span<const std::string_view> accepted,
                                      std::string_view fallback);
[[nodiscard]] std::string read_choice(const nlohmann::json& value, std::initializer_list<std::string_view> accepted,
                                      std::string_view fallback);
// "#" and six hex digits after trimming, lower-cased.
[[nodiscard]] std::optional<std::string> read_colour(std::string_view text);

}  // namespace lumra::app::settings_cmds
