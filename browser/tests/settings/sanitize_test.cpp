/*
 * Checks that sanitising brings a settings record into its allowed values, whatever a stored file
 * held. Most tests go through tables of member pointers: one member gets a bad or good value,
 * sanitize_settings runs on the record in place, and the member is compared. Running it again must
 * change nothing. The date and colour helpers behind it are also tested directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/sanitize.hpp"

namespace lumra::settings {
namespace {

// One member set to `input` must come out as `expected`, and a second run
// must leave the whole record as the first left it.
template <class T>
void expect_sanitized(T Settings::*member, T input, T expected, const char* what) {
  // The other members start from their defaults, so the result depends on this one alone.
  Settings s = default_settings();
  s.*member = input;
  sanitize_settings(s);
  EXPECT_EQ(s.*member, expected) << what;
  Settings again = s;
  sanitize_settings(again);
  EXPECT_EQ(again, s) << what << " (second run)";
}

TEST(Sanitize, NumbersAreClampedOrReplaced) {
  struct Case {
    U32 Settings::*member;
    U32 input;
    U32 expected;
    const char* what;
  };
  // Most numbers outside their range move to the nearest bound, as opacity 101 goes to 100. The
  // particle count is different: 10 to 5000 stays, and anything outside becomes 60, so 5001 does
  // not turn into 5000. Layers mix both ways, since 0 becomes 3 while 1000 becomes 4.
  const Case cases[] = {
      {&Settings::particles_count, 10, 10, "count 10 stays"},
      {&Settings::particles_count, 5000, 5000, "count 5000 stays"},
      {&Settings::particles_count, 9, 60, "count 9 is replaced"},
      {&Settings::particles_count, 0, 60, "count 0 is replaced"},
      {&Settings::particles_count, 5001, 60, "count 5001 is replaced, not clamped"},
      {&Settings::ui_opacity, 0, 60, "opacity 0"},
      {&Settings::ui_opacity, 101, 100, "opacity 101"},
      {&Settings::ui_blur, 25, 24, "blur 25"},
      {&Settings::ui_radius, 19, 18, "radius 19"},
      {&Settings::particles_layers, 0, 3, "layers 0"},
      {&Settings::particles_layers, 3, 3, "layers 3"},
      {&Settings::particles_layers, 4, 4, "layers 4"},
      {&Settings::particles_layers, 1000, 4, "layers 1000"},
      {&Settings::decor_thickness, 0, 1, "thickness 0"},
      {&Settings::decor_thickness, 7, 6, "thickness 7"},
      {&Settings::userscripts_max_storage_mb, 0, 1, "storage 0"},
      {&Settings::userscripts_max_storage_mb, 51, 50, "storage 51"},
      {&Settings::particles_scale, 39, 40, "scale"},
      {&Settings::particles_speed, 201, 200, "speed"},
      {&Settings::plow_interval, 19, 20, "plough interval"},
      {&Settings::plow_speed, 29, 30, "plough speed"},
      {&Settings::plow_size, 141, 140, "plough size"},
      {&Settings::garland_step, 73, 72, "garland step"},
      {&Settings::garland_bright, 0, 20, "garland brightness"},
      {&Settings::tree_size, 59, 60, "tree size"},
      {&Settings::tree_toys, 25, 24, "tree toys"},
      {&Settings::ram_limit_mb, 1, 1, "not a sanitiser member"},
  };
  for (const Case& c : cases) expect_sanitized(c.member, c.input, c.expected, c.what);
  // Wind is signed, so its member pointer does not fit the table above. Both bounds are tested
  // along with values beyond them.
  for (I32 wind : {-150, -100, 0, 100, 150}) {
    expect_sanitized(&Settings::particles_wind, wind, std::clamp(wind, -100, 100), "wind");
  }
}

TEST(Sanitize, EnumeratedTextsStayInTheirSets) {
  struct Case {
    Text Settings::*member;
    const char* input;
    const char* expected;
  };
  // Texts must match an allowed value by exact case, with no folding. DARK gives dark only because
  // dark is the fallback, as Light giving dark shows. Each member has its own set: apple is a
  // valid ui_style but not a valid newtab_search_style. An empty text counts as unknown.
  const Case cases[] = {
      {&Settings::theme, "Light", "dark"},
      {&Settings::theme, "DARK", "dark"},
      {&Settings::theme, "amoled", "amoled"},
      {&Settings::theme, "light", "light"},
      {&Settings::tab_shape, "pill", "pill"},
      {&Settings::tab_shape, "round", "rounded"},
      {&Settings::ui_style, "lumra", "lumra"},
      {&Settings::ui_style, "edge", "chrome"},
      {&Settings::newtab_search_style, "apple", "chrome"},
      {&Settings::download_style, "bubble", "bubble"},
      {&Settings::particles_type, "confetti", "confetti"},
      {&Settings::particles_type, "Snow", "stars"},
      {&Settings::garland_mode, "off", "off"},
      {&Settings::garland_shape, "", "classic"},
      {&Settings::garland_anim, "random", "random"},
      {&Settings::tree_pos, "center", "right"},
      {&Settings::tree_colors, "cold", "cold"},
      {&Settings::particles_dir, "sideways", "auto"},
      {&Settings::particles_color_mode, "rainbow", "rainbow"},
      {&Settings::wallpaper, "mountains", "mountains"},
      {&Settings::wallpaper, "beach", "none"},
      {&Settings::userscripts_update_mode, "never", "ask"},
      {&Settings::memory_saver_mode, "whatever", "whatever"},  // left to the store normalisation
      {&Settings::search_engine, "bing", "bing"},
  };
  // The type is named because the inputs are character pointers, and T could not be deduced both
  // from them and from the member.
  for (const Case& c : cases) expect_sanitized<Text>(c.member, c.input, c.expected, c.input);
}

TEST(Sanitize, ColoursAndDates) {
  struct Case {
    Text Settings::*member;
    const char* input;
    const char* expected;
  };
  // Colours are trimmed and lower-cased, then need a hash sign and exactly six hex digits. abcdef1
  // has the right length but no hash sign. Members that allow auto also fall back to it; the
  // others have a fixed colour each. Dates are only tested and never rewritten: a valid one keeps
  // its spaces and plus signs, and a bad one gives way to the default start or end.
  const Case cases[] = {
      {&Settings::accent, " #ABCDEF ", "#abcdef"},
      {&Settings::accent, "#abc", "#4fd1ff"},
      {&Settings::accent, "#gggggg", "#4fd1ff"},
      {&Settings::accent, "abcdef1", "#4fd1ff"},
      {&Settings::accent, "", "#4fd1ff"},
      {&Settings::accent2, "#12345", "#8b7cff"},
      {&Settings::particles_newyear_color, "#FF0000", "#ff0000"},
      {&Settings::particles_newyear_color, "red", "#ff5f6d"},
      {&Settings::particles_color, "  AUTO ", "auto"},
      {&Settings::particles_color, "#FF0000", "#ff0000"},
      {&Settings::particles_color, "red", "auto"},
      {&Settings::plow_color, "\t#00Ff00\n", "#00ff00"},
      {&Settings::plow_color, "#00ff0", "auto"},
      {&Settings::winter_start, "02-29", "02-29"},
      {&Settings::winter_start, "02-30", "12-01"},
      {&Settings::winter_start, "13-01", "12-01"},
      {&Settings::winter_start, "12-00", "12-01"},
      {&Settings::winter_start, "12/01", "12-01"},
      {&Settings::winter_start, " 12-01 ", " 12-01 "},
      {&Settings::winter_start, "+12-+01", "+12-+01"},
      {&Settings::winter_end, "1-32", "01-14"},
  };
  for (const Case& c : cases) expect_sanitized<Text>(c.member, c.input, c.expected, c.input);
}

TEST(Sanitize, MonthDayParsing) {
  EXPECT_EQ(parse_month_day("1-1"), (MonthDay{1, 1}));
  // Leading zeros do not limit the length of a number.
  EXPECT_EQ(parse_month_day("0012-0001"), (MonthDay{12, 1}));
  EXPECT_EQ(parse_month_day("01-05"), (MonthDay{1, 5}));
  // No year is known here, so February has 29 days.
  EXPECT_EQ(parse_month_day("02-29"), (MonthDay{2, 29}));
  // Needs exactly two numbers around one dash, with no space inside. 4294967297 is 2 to the power
  // 32 plus 1 and would wrap to January in 32 bits, so it must fail as too large. April has no day
  // 31, and digits outside ASCII do not count.
  for (const char* bad : {"12-01-02", "-12", "12-", "12 -01", "", "+-1", "12-+", "4294967297-1", "04-31", "٠١-٠١"}) {
    EXPECT_FALSE(parse_month_day(bad)) << bad;
  }
}

TEST(Sanitize, HexColourNormalisation) {
  EXPECT_EQ(normalize_hex_color("#ABCdef", "#000000"), "#abcdef");
  // Trimming covers Unicode spaces, here the no-break space and the ideographic space.
  EXPECT_EQ(normalize_hex_color("\u00a0#ABCDEF\u3000", "#000000"), "#abcdef");
  EXPECT_EQ(normalize_hex_color("#ABCDEF0", "#000000"), "#000000");
}

TEST(Sanitize, AValidRecordIsLeftUnchanged) {
  // These values are allowed but differ from the usual ones, and -100 lies right on the bound. A
  // sanitiser that simply reset members would fail here.
  Settings s = default_settings();
  s.theme = "light";
  s.particles_wind = -100;
  s.ui_style = "apple";
  Settings before = s;
  sanitize_settings(s);
  EXPECT_EQ(s, before);
}

TEST(Sanitize, EverythingOutOfRangeAtOnceSettlesInOneRun) {
  Settings s = default_settings();
  s.theme = "x";
  s.accent = "x";
  s.ui_opacity = 0;
  s.particles_count = 0;
  // The lowest 32-bit number, written as a subtraction because 2147483648 does not fit an int.
  s.particles_wind = -2147483647 - 1;
  s.plow_color = "X";
  s.winter_end = "x";
  s.wallpaper = "x";
  s.userscripts_max_storage_mb = 4294967295u;
  sanitize_settings(s);
  Settings once = s;
  sanitize_settings(s);
  // If repairing one member depended on another that is repaired later, the second run would still
  // change something.
  EXPECT_EQ(s, once);
  // Even the extreme values end at the nearest bound and do not wrap.
  EXPECT_EQ(s.particles_wind, -100);
  EXPECT_EQ(s.userscripts_max_storage_mb, 50u);
}

}  // namespace
}  // namespace lumra::settings
