#pragma once

// The setup window's geometry and colours, worked out without any toolkit
// so that they can be checked on their own.

#include <cstdint>

#include "setup/setup_strings.hpp"

namespace lumra::setup {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct SetupLayout {
  Rect logo, en, ru, light, dark, title, subtitle, card, card_heading, agreement, error, folder_label, folder_frame,
      folder_box, browse, checkbox, install, cancel;
};

// Lengths are in 96-dpi units, each converted on its own (dpi × n / 96,
// rounded down) before terms are added.
[[nodiscard]] int units(int dpi, int n);

// The window's client size for a screen of the given pixels.
struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
[[nodiscard]] Size setup_client_size(int screen_width, int screen_height, int dpi);

[[nodiscard]] SetupLayout layout_setup_window(int width, int height, int dpi);

// 0xRRGGBB.
struct SetupPalette {
  std::uint32_t background, card, border, text, muted, heading, button, button_pressed, button_text, edit_background,
      edit_text, checkbox_border, error;
};
inline constexpr std::uint32_t kAccent = 0x0A7CFF;
inline constexpr std::uint32_t kAccentPressed = 0x005FCC;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;

[[nodiscard]] SetupPalette setup_palette(Theme theme);

}  // namespace lumra::setup
