/*
 * Turns a reader's English error text into a short Russian phrase by matching the message's
 * opening words, then appends the line number copied from its tail. The column is dropped.
 */
#include "base/json_reason.hpp"

#include <optional>

namespace lumra::json {
namespace {

// The name between backquotes after `prefix`, when the text starts so.
std::optional<std::string_view> field_after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  const std::size_t end = text.find('`', prefix.size());
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(prefix.size(), end - prefix.size());
}

}  // namespace

std::string user_reason(std::string_view error_text) {
  std::string out;
  if (auto name = field_after(error_text, "duplicate field `")) {
    out = "поле «" + std::string(*name) + "» встречается дважды";
  } else if (auto missing = field_after(error_text, "missing field `")) {
    out = "нет поля «" + std::string(*missing) + "»";
  } else {
    out = "содержимое повреждено";
  }
  constexpr std::string_view kLine = " at line ";
  // Searches from the end, since a quoted field name could itself contain " at line ".
  if (const std::size_t at = error_text.rfind(kLine); at != std::string_view::npos) {
    std::size_t end = at + kLine.size();
    while (end < error_text.size() && error_text[end] >= '0' && error_text[end] <= '9') ++end;
    if (end > at + kLine.size()) out += " (строка " + std::string(error_text.substr(at + kLine.size(), end - at - kLine.size())) + ")";
  }
  return out;
}

}  // namespace lumra::json
