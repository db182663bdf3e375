#pragma once

// Background colours that follow the look, so no web view flashes white in a
// dark theme before it has painted.

#include <cstdint>
#include <string_view>

#include "settings/settings.hpp"

namespace lumra::settings {

// An opaque colour; alpha is always 255.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  // Red in the lowest byte, alpha in the highest.
  [[nodiscard]] constexpr std::uint32_t packed() const {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct PageColor {
  Rgba color;
  std::string_view text;  // "#rrggbb", lower case; points to static storage
};

// Default background of web views that show ordinary pages.
[[nodiscard]] Rgba window_bg_argb(const Settings& settings);

// Background of the new-tab page and of the main window behind it.
[[nodiscard]] PageColor page_bg_color(const Settings& settings);

}  // namespace lumra::settings
