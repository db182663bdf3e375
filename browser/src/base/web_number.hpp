#pragma once

// Numbers as the web writes them, read the same in every process locale.

#include <optional>
#include <string_view>

namespace lumra::base {

// A decimal number written the way the web writes it ("92.5", "-1e3", a
// leading "+" allowed), whatever the process locale says about the decimal
// mark; nothing when `text` holds anything else or the value is not finite.
[[nodiscard]] std::optional<double> parse_web_double(std::string_view text);

}  // namespace lumra::base
