/*
 * Chooses a background colour from the interface style, the theme and, for the new-tab page, the
 * wallpaper. The theme is reduced to a Mode first, which then selects one of three colour texts
 * that rgba_of turns into numbers.
 */
#include "settings/colors.hpp"

namespace lumra::settings {

namespace {

// Expects 0-9 or a-f and checks nothing; an upper-case "F" would give a wrong value, so the colour
// texts must stay lower case.
constexpr std::uint8_t hex_value(char c) {
  return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

constexpr Rgba rgba_of(std::string_view hex) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
  };
  // The offsets step over the "#": "#f0f0f4" gives 240, 240 and 244.
  return Rgba{byte(1), byte(3), byte(5), 255};
}

// Keeps the view it is given, so `hex` has to be a literal or other static text.
PageColor page(std::string_view hex) { return PageColor{rgba_of(hex), hex}; }

enum class Mode { Light, Amoled, Dark };

Mode mode_of(const Settings& s) {
  if (s.theme == "light") return Mode::Light;
  if (s.theme == "amoled") return Mode::Amoled;
  // Any theme text other than the two above counts as dark.
  return Mode::Dark;
}

struct StyleColors {
  std::string_view style;
  std::string_view light, amoled, dark;
};

constexpr StyleColors kWindowColors[] = {
    {"firefox", "#f0f0f4", "#1c1b22", "#1c1b22"},
    {"chrome", "#dee1e6", "#202124", "#202124"},
    {"helium", "#f4f4f4", "#000000", "#202124"},
    {"apple", "#f5f5f7", "#000000", "#1c1c1e"},
};
// Used when no row matches the style; its own style text is not compared.
constexpr StyleColors kWindowOther = {"", "#f2f5fa", "#000000", "#0c1018"};

std::string_view pick(const StyleColors& c, Mode mode) {
  switch (mode) {
    case Mode::Light: return c.light;
    case Mode::Amoled: return c.amoled;
    case Mode::Dark: break;
  }
  return c.dark;
}

}  // namespace

Rgba window_bg_argb(const Settings& settings) {
  const StyleColors* colors = &kWindowOther;
  for (const auto& row : kWindowColors) {
    if (row.style == settings.ui_style) colors = &row;
  }
  return rgba_of(pick(*colors, mode_of(settings)));
}

PageColor page_bg_color(const Settings& settings) {
  const Mode mode = mode_of(settings);
  const bool plain = settings.wallpaper == "none";
  const std::string_view style = settings.ui_style;
  // Stands before the Amoled check on purpose of order: this style stays "#202124" in Amoled,
  // while the styles below it turn black.
  if (style == "chrome" && plain) return page(mode == Mode::Light ? "#f8f9fa" : "#202124");
  if (style == "firefox" && plain) {
    // The temporary row is gone after this statement, but the views in it point to literals, so
    // the picked text stays valid.
    return page(pick({"", "#f9f9fb", "#000000", "#2b2a33"}, mode));
  }
  if (mode == Mode::Amoled) return page("#000000");
  if (style == "helium" && plain) return page(mode == Mode::Light ? "#f4f4f4" : "#2a2c2e");
  if (style == "apple" && plain) return page(mode == Mode::Light ? "#f5f5f7" : "#1c1c1e");
  return page(mode == Mode::Light ? "#ffffff" : "#070a10");
}

}  // namespace lumra::settings
