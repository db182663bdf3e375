/*
 * Turns the loosely typed JSON value of a setting into a typed one. The readers check the JSON
 * type before they extract, so a mismatch ends as an empty result, or as the caller's fallback for
 * choices, and not as an exception. Integers may come as JSON numbers or as decimal text; both
 * routes meet in one 64-bit value, and only then are the low 32 bits kept, so a large number wraps
 * and is not refused. No state is shared, so the calls need no order.
 */
#include "app/settings_cmds/value_rules.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace lumra::app::settings_cmds {
namespace {

// Digits only, below 2^64.
std::optional<std::uint64_t> parse_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Overflow shows in ec, a leftover character in end: 18446744073709551615 passes, one more gives
  // nothing.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

bool all_digits(std::string_view s) {
  // The emptiness test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<bool> read_on_off(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<std::uint64_t> read_number_wide(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A non-negative number can still be stored as signed when the JSON was built in code.
  // Floating-point values such as 5.0 match neither branch and give nothing.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view s = value.get_ref<const std::string&>();
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  return parse_digits(s);
}

std::optional<std::uint32_t> read_number(const nlohmann::json& value) {
  const auto n = read_number_wide(value);
  if (!n) return std::nullopt;
  // Wraps modulo 2^32: 4294967301 becomes 5.
  return static_cast<std::uint32_t>(*n & 0xffffffffu);
}

std::optional<std::int32_t> read_signed(const nlohmann::json& value) {
  std::optional<std::int64_t> n;
  // is_number_integer is also true for unsigned values, which need the range check below before
  // the cast.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    n = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) n = static_cast<std::int64_t>(u);
  } else if (value.is_string()) {
    std::string_view s = value.get_ref<const std::string&>();
    const bool negative = s.starts_with('-');
    if (negative || s.starts_with('+')) s.remove_prefix(1);
    if (all_digits(s)) {
      if (auto u = parse_digits(s)) {
        if (!negative && *u <= static_cast<std::uint64_t>(INT64_MAX)) n = static_cast<std::int64_t>(*u);
        // The negative side reaches one further, to 2^63. Subtracting in unsigned arithmetic
        // avoids signed overflow: "-5" gives 2^64 - 5, which casts to -5.
        if (negative && *u <= static_cast<std::uint64_t>(INT64_MAX) + 1) n = static_cast<std::int64_t>(0 - *u);
      }
    }
  }
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n) & 0xffffffffu));
}

std::optional<std::string> read_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::string> read_trimmed(const nlohmann::json& value) {
  auto text = read_text(value);
  if (!text) return std::nullopt;
  return std::string(base::trim(*text));
}

std::string read_choice(const nlohmann::json& value, std::initializer_list<std::string_view> accepted,
                        std::string_view fallback) {
  return read_choice(value, std::span<const std::string_view>(accepted.begin(), accepted.size()), fallback);
}

std::string read_choice(const nlohmann::json& value, std::span<const std::string_view> accepted,
                        std::string_view fallback) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (std::string_view a : accepted) {
      if (text == a) return text;
    }
  }
  return std::string(fallback);
}

std::optional<std::string> read_colour(std::string_view text) {
  const std::string_view t = base::trim(text);
  if (t.size() != 7 || t[0] != '#') return std::nullopt;
  std::string out(t);
  for (std::size_t i = 1; i < out.size(); ++i) {
    char& c = out[i];
    // Lower-cases in place through the reference, so "#FFAA00" comes out as "#ffaa00".
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return out;
}

}  // namespace lumra::app::settings_cmds
