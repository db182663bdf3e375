#pragma once

// A colour as CSS text for the toolkit's style sheets.

#include <string>

#include "platform/geometry.hpp"

namespace lumra::platform {

// "rgba(r,g,b,a)" with the alpha as a decimal fraction written with a
// point whatever the process locale says (a ru_RU process prints "0,500",
// which no CSS parser reads).
[[nodiscard]] std::string css_rgba(Rgba colour);

}  // namespace lumra::platform
