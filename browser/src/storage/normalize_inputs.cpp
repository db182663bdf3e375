/*
 * Turns loosely typed text into a value that can be used, with a fixed fallback in place of an
 * error.
 */
#include "storage/normalize_inputs.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "base/text.hpp"

namespace lumra::storage {

bool has_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // Ill-formed bytes decode to a negative value and are passed over, so they never count as
    // white space.
    if (c >= 0 && base::is_unicode_white_space(static_cast<char32_t>(c))) return true;
  }
  return false;
}

std::string normalize_lang_code(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  const bool ok = trimmed.size() >= 2 && trimmed.size() <= 12 &&
                  std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return base::is_ascii_alpha(c) || c == '-'; });
  return ok ? std::string(trimmed) : std::string("ru");
}

std::string normalize_url(std::string_view text) {
  static constexpr std::string_view kNewTab = "lumra://newtab";
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return std::string(kNewTab);
  // A known scheme is accepted before the white-space test, so such an address may contain blanks.
  for (std::string_view prefix : {"lumra://", "http://", "https://", "file://"}) {
    if (trimmed.starts_with(prefix)) return std::string(trimmed);
  }
  if (has_white_space(trimmed)) return std::string(kNewTab);
  if (trimmed.find('.') != std::string_view::npos) return "https://" + std::string(trimmed);
  return std::string(kNewTab);
}

}  // namespace lumra::storage
