#include "platform/css_colour.hpp"

#include <string>

namespace lumra::platform {

std::string css_rgba(Rgba c) {
  // Thousandths, rounded, written by hand: no printf of a double here.
  const unsigned milli = (static_cast<unsigned>(c.a) * 1000 + 127) / 255;
  std::string fraction = std::to_string(milli % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(milli / 1000) + "." + fraction + ")";
}

}  // namespace lumra::platform
