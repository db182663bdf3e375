/*
 * Checks the page and window background for combinations of style, theme and wallpaper. Each row
 * builds a settings record with look, asks both colour functions and compares their answers as hex
 * text. A last test fixes the byte order of the packed form.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/colors.hpp"

namespace lumra::settings {
namespace {

Settings look(const char* style, const char* theme, const char* wallpaper = "none") {
  Settings s = default_settings();
  s.ui_style = style;
  s.theme = theme;
  s.wallpaper = wallpaper;
  return s;
}

std::string hex(Rgba c) {
  // Eight bytes hold the hash sign, six digits and the closing zero. Alpha is left out, so the
  // table test checks it apart.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

TEST(Colors, PageAndWindowColoursByStyleThemeAndWallpaper) {
  struct Case {
    const char* style;
    const char* theme;
    const char* wallpaper;
    const char* page;
    const char* window;
  };
  // With the chrome style, amoled gives a black page only once a wallpaper is set; firefox has it
  // black without one. Theme names match by exact case, so apple with Light gets the dark colours.
  // A style not in the list still gets colours of its own.
  const Case cases[] = {
      {"chrome", "amoled", "none", "#202124", "#202124"},
      {"chrome", "amoled", "aurora", "#000000", "#202124"},
      {"chrome", "light", "none", "#f8f9fa", "#dee1e6"},
      {"firefox", "amoled", "none", "#000000", "#1c1b22"},
      {"firefox", "dark", "none", "#2b2a33", "#1c1b22"},
      {"firefox", "light", "none", "#f9f9fb", "#f0f0f4"},
      {"lumra", "dark", "none", "#070a10", "#0c1018"},
      {"lumra", "dark", "grid", "#070a10", "#0c1018"},
      {"lumra", "amoled", "none", "#000000", "#000000"},
      {"helium", "light", "dots", "#ffffff", "#f4f4f4"},
      {"helium", "dark", "none", "#2a2c2e", "#202124"},
      {"helium", "amoled", "none", "#000000", "#000000"},
      {"apple", "dark", "none", "#1c1c1e", "#1c1c1e"},
      {"apple", "light", "none", "#f5f5f7", "#f5f5f7"},
      {"apple", "Light", "none", "#1c1c1e", "#1c1c1e"},
      {"other", "light", "none", "#ffffff", "#f2f5fa"},
  };
  for (const Case& c : cases) {
    const Settings s = look(c.style, c.theme, c.wallpaper);
    const PageColor page = page_bg_color(s);
    const std::string what = std::string(c.style) + "/" + c.theme + "/" + c.wallpaper;
    EXPECT_EQ(page.text, c.page) << what;
    // The text and the numeric colour are two forms of one value and must not drift apart.
    EXPECT_EQ(hex(page.color), page.text) << what;
    EXPECT_EQ(page.color.a, 255) << what;
    EXPECT_EQ(hex(window_bg_argb(s)), c.window) << what;
  }
}

TEST(Colors, PackedValueHasRedInTheLowestByte) {
  // Red 12 ends up lowest, then green 34, blue 56 and alpha ff on top.
  EXPECT_EQ((Rgba{0x12, 0x34, 0x56, 0xff}).packed(), 0xff563412u);
}

}  // namespace
}  // namespace lumra::settings
