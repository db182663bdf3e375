/*
 * Computes the setup window's size, control rectangles and colours as plain numbers, with no state
 * kept. The layout is anchored at the edges: the buttons are placed from the bottom up, the
 * switches from right to left, and the card takes the height left over.
 */
#include "setup/setup_look.hpp"

#include <algorithm>

namespace lumra::setup {

int units(int dpi, int n) { return dpi * n / 96; }

Size setup_client_size(int screen_width, int screen_height, int dpi) {
  // The margins of 40 and 80 are raw pixels, the other lengths scale with dpi. At 96 dpi a 640×480
  // screen gives 600×520: the minimum wins over the screen's height.
  return {std::min(units(dpi, 720), std::max(units(dpi, 560), screen_width - 40)),
          std::min(units(dpi, 660), std::max(units(dpi, 520), screen_height - 80))};
}

SetupLayout layout_setup_window(int w, int h, int dpi) {
  auto u = [dpi](int n) { return units(dpi, n); };
  const int m = u(28);
  // For h = 660 at 96 dpi: yb 596, yc 552, yf2 540, yf1 506, yl 486, ye 464, yk 452, so the card
  // spans 96 to 452.
  const int yb = h - u(24) - u(40);
  const int yc = yb - u(14) - u(30);
  const int yf2 = yc - u(12);
  const int yf1 = yf2 - u(34);
  const int yl = yf1 - u(20);
  const int ye = yl - u(22);
  const int yk = ye - u(12);
  SetupLayout l;
  l.logo = {m, m, m + dpi / 2, m + dpi / 2};
  l.en = {w - m - u(44), m, w - m, 2 * m};
  // Each switch hangs on its right neighbour's left edge, so `en` must be set first and the title,
  // which ends before `dark`, last.
  l.ru = {l.en.left - u(6) - u(44), m, l.en.left - u(6), 2 * m};
  l.light = {l.ru.left - u(12) - u(82), m, l.ru.left - u(12), 2 * m};
  l.dark = {l.light.left - u(6) - u(82), m, l.light.left - u(6), 2 * m};
  l.title = {m + u(62), m + u(1), l.dark.left - dpi / 8, m + u(36)};
  l.subtitle = {m + u(62), m + u(36), l.dark.left - dpi / 8, m + u(58)};
  l.card = {m, u(96), w - m, yk};
  l.card_heading = {m + u(18), u(96) + dpi / 8, w - m - u(18), u(96) + dpi / 3};
  l.agreement = {m + u(16), u(96) + u(38), w - m - u(16), yk - u(14)};
  l.error = {m, ye, w - m, ye + u(20)};
  l.folder_label = {m, yl, w - m, yl + dpi / 6};
  l.folder_frame = {m, yf1, w - m - u(94) - u(8), yf2};
  l.folder_box = {m + u(8), yf1 + u(5), w - m - u(94) - 2 * u(8), yf2 - u(5)};
  l.browse = {w - m - u(94), yf1, w - m, yf2};
  l.checkbox = {m, yc, w - m, yc + u(30)};
  l.install = {w - m - u(152), yb, w - m, yb + u(40)};
  l.cancel = {l.install.left - u(12) - u(112), yb, l.install.left - u(12), yb + u(40)};
  return l;
}

SetupPalette setup_palette(Theme theme) {
  if (theme == Theme::light) {
    // Values follow the field order of SetupPalette; reordering the fields would silently swap
    // colours.
    return {0xF5F5F7, 0xFFFFFF, 0xE5E5EA, 0x1D1D1F, 0x6E6E73, 0x8E8E93, 0xECECEF,
            0xDBDBE0, 0x1D1D1F, 0xFFFFFF, 0x3C3C43, 0xC7C7CC, 0xD70015};
  }
  return {0x18181B, 0x202024, 0x34343A, 0xF5F5F7, 0xAAAAB0, 0x9A9AA0, 0x2C2C31,
          0x242429, 0xF5F5F7, 0x26262B, 0xEBEBF0, 0x505058, 0xFF6363};
}

}  // namespace lumra::setup
