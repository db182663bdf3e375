#include "base/web_number.hpp"

#include <charconv>
#include <cmath>

namespace lumra::base {

std::optional<double> parse_web_double(std::string_view text) {
  // from_chars reads the "C" form only: a ru_RU process (GTK sets it) still
  // reads "92.5" as ninety-two and a half, never as 92 or 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace lumra::base
