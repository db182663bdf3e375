#pragma once

// Brings a settings record back into the values the rest of the browser
// relies on: enumerated texts into their sets, colours and winter dates
// checked, numbers clamped. Never fails; a second run changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"

namespace lumra::settings {

void sanitize_settings(Settings& settings);

// `text` trimmed and lower-cased when it is "#" and six hexadecimal digits,
// else `fallback`.
[[nodiscard]] std::string normalize_hex_color(std::string_view text, std::string_view fallback);

// True for "#" followed by exactly six ASCII hexadecimal digits.
[[nodiscard]] bool is_hex_color(std::string_view text);

struct MonthDay {
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  friend auto operator<=>(const MonthDay&, const MonthDay&) = default;
};

// The month and day of an "MM-DD" text (surrounding white space allowed,
// 29 February accepted in every year), or nothing.
[[nodiscard]] std::optional<MonthDay> parse_month_day(std::string_view text);

}  // namespace lumra::settings
