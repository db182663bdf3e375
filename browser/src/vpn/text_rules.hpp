#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::vpn {

// Without white space at either end.
[[nodiscard]] std::string_view trim_blank(std::string_view text);
[[nodiscard]] std::string ascii_upper(std::string_view text);

// A port as the user typed it: trimmed, an optional leading '+', then
// decimal digits only, 0 to 65535.
[[nodiscard]] std::optional<std::uint16_t> parse_port_text(std::string_view text);

}  // namespace lumra::vpn
