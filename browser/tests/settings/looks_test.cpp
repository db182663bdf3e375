// Presets, saved-look lists and theme files.
#include "settings/looks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra::settings {
namespace {

// A preset with a value outside the sanitiser's limits would change as soon as it was cleaned, so
// the user would not get the look that the table promises.
TEST(Looks, EveryPresetLiesInsideTheAllowedValuesAndCustomIsTheFreshLook) {
  ASSERT_EQ(theme_presets().size(), 10u);
  for (const ThemePreset& row : theme_presets()) {
    SCOPED_TRACE(std::string(row.id));
    ThemeProfile look = preset_profile(row);
    ThemeProfile clean = look;
    // Cleans a copy in place, so that it can be compared with the untouched look.
    sanitize_look_profile(clean);
    EXPECT_EQ(clean, look);
    EXPECT_EQ(look.name, row.name);
  }
  Settings fresh;
  ThemeProfile custom = preset_profile(*find_theme_preset("custom"));
  // The custom row repeats the defaults of Settings in a second place. A default changed in only
  // one of them fails here.
  EXPECT_EQ(current_look_profile(fresh, "Custom"), custom);
  // Ids match by exact case, and an unknown id gives a null pointer that callers must test for.
  EXPECT_EQ(find_theme_preset("Glass"), nullptr);
  EXPECT_EQ(find_theme_preset("sunset"), nullptr);
  const ThemePreset* glass = find_theme_preset("glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->ui_opacity, 86u);
  EXPECT_EQ(glass->ui_blur, 20u);
  EXPECT_EQ(glass->wallpaper, "aurora");
}

TEST(Looks, SavedLooksAreNamedIgnoringAsciiCase) {
  std::vector<ThemeProfile> looks;
  ThemeProfile a = default_theme_profile();
  a.name = "work";
  put_look(looks, a);
  a.name = "Дом";
  put_look(looks, a);
  ThemeProfile b = a;
  b.name = "Work";
  b.accent = "#123456";
  // Work matches the stored work, so the entry is replaced where it stands: it keeps index 0 but
  // takes the new spelling and accent, and the list stays at two.
  put_look(looks, b);
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0].name, "Work");
  EXPECT_EQ(looks[0].accent, "#123456");
  // The result points into the vector, so it must not be used after looks are added or removed.
  EXPECT_EQ(find_look(looks, "WORK"), &looks[0]);
  // Non-ASCII letters compare exactly.
  EXPECT_EQ(find_look(looks, "дом"), nullptr);
  // The return value is the number of looks removed, and zero is a normal answer.
  EXPECT_EQ(remove_looks(looks, "wOrK"), 1u);
  EXPECT_EQ(remove_looks(looks, "nothing"), 0u);
  ASSERT_EQ(looks.size(), 1u);

  // Spaces at both ends go first, then the name is cut to 40 characters.
  EXPECT_EQ(clean_look_name("  " + std::string(50, 'x') + " "), std::string(40, 'x'));
  // A name of white space alone becomes empty.
  EXPECT_EQ(clean_look_name(" \t "), "");
  // Cut by characters, not bytes.
  std::string cyrillic, first40;
  // These 45 letters take 90 bytes. A cut at 40 bytes would leave only 20 letters.
  for (int i = 0; i < 45; ++i) cyrillic += "ж";
  for (int i = 0; i < 40; ++i) first40 += "ж";
  EXPECT_EQ(clean_look_name(cyrillic), first40);
}

TEST(Looks, ACollidingNameIsNumberedAndNeverSkipped) {
  std::vector<ThemeProfile> looks(2, default_theme_profile());
  looks[0].name = "Импорт 7";
  looks[1].name = "Импорт 7 (2)";
  // A free name comes back unchanged.
  EXPECT_EQ(free_look_name(looks, "Импорт 8"), "Импорт 8");
  // Numbering starts at (2), which the second look already holds, so the next free number is 3.
  EXPECT_EQ(free_look_name(looks, "Импорт 7"), "Импорт 7 (3)");
}

TEST(ThemeFile, GoldenTextAndRoundTrip) {
  ThemeProfile look = preset_profile(*find_theme_preset("glass"));
  look.name = "LUMRA theme";
  const std::string text = theme_file_text(look);
  // The exact text is pinned: member order, two-space indent and no line break at the end. The
  // version stands first.
  EXPECT_EQ(text,
            "{\n"
            "  \"version\": 2,\n"
            "  \"name\": \"LUMRA theme\",\n"
            "  \"theme\": \"dark\",\n"
            "  \"accent\": \"#9ad8ff\",\n"
            "  \"accent2\": \"#b39dff\",\n"
            "  \"tab_shape\": \"pill\",\n"
            "  \"ui_radius\": 14,\n"
            "  \"ui_font\": \"segoe\",\n"
            "  \"ui_opacity\": 86,\n"
            "  \"ui_blur\": 20,\n"
            "  \"wallpaper\": \"aurora\"\n"
            "}");
  // Reading the file back must give an equal record in all members, not just a similar look.
  auto back = parse_theme_file(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, look);
  // A name with quotes and a line break survives the trip.
  look.name = "a \"b\"\nc";
  back = parse_theme_file(theme_file_text(look));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, look.name);
}

// One file to import. For a refused file the fields after the flag are not read.
struct ImportCase {
  const char* what;
  std::string file;
  // Expected look after import, or the start of the refusal text.
  bool refused;
  // The initialisers let refused rows end right after the flag.
  std::string theme{}, accent{}, tab_shape{};
  std::uint32_t radius = 0, opacity = 0, blur = 0;
  std::string wallpaper{};
};

// An import has two steps. parse_theme_file rejects text that is not a well-formed theme record,
// and imported_look then brings odd values into range and sets the name. A wrong type is thus
// refused, while a wrong value is repaired.
TEST(ThemeFile, ImportedFilesAreRefusedOrSanitised) {
  // Ten mebibytes, used twice in one row, so that file exceeds twenty. It is still read, and its
  // useless accent falls back to the default.
  const std::string huge(10 << 20, 'a');
  // Absent members take defaults, here the light theme. Opacity 10 rises to 60, blur 99 drops to
  // 24 and radius 40 to 18. 4294967295 still fits 32 bits and is clamped, but one more is refused.
  // Member names are case-sensitive, so Theme is an unknown member that is skipped and no
  // duplicate of theme. Arrays are read by position: the record has eleven members, so twelve
  // elements are too many.
  const std::vector<ImportCase> cases = {
      {"empty object", "{}", false, "light", "#4fd1ff", "rounded", 10, 100, 0, "none"},
      {"empty array", "[]", false, "light", "#4fd1ff", "rounded", 10, 100, 0, "none"},
      {"out of range", R"({"ui_opacity":10,"ui_blur":99,"ui_radius":40,"theme":"Dark","accent":"#ABCDEF"})", false,
       "dark", "#abcdef", "rounded", 18, 60, 24, "none"},
      {"unknown members and any order", R"({"author":"x","Theme":"light","wallpaper":"grid","theme":"amoled"})",
       false, "amoled", "#4fd1ff", "rounded", 10, 100, 0, "grid"},
      {"bad colours and values",
       R"({"accent":"blue","accent2":"#12345","tab_shape":"star","ui_font":"comic","wallpaper":"../../x"})", false,
       "light", "#4fd1ff", "rounded", 10, 100, 0, "none"},
      {"huge number", R"({"ui_radius":4294967295,"ui_blur":4294967295})", false, "light", "#4fd1ff", "rounded", 18,
       100, 24, "none"},
      {"ten megabyte member", R"({"accent":")" + huge + R"(","x":")" + huge + "\"}", false, "light", "#4fd1ff",
       "rounded", 10, 100, 0, "none"},
      {"number above the range", R"({"ui_radius":4294967296})", true},
      {"negative", R"({"ui_radius":-1})", true},
      {"fraction", R"({"ui_radius":1.5})", true},
      {"duplicate", R"({"accent":"#000000","accent":"#111111"})", true},
      {"null text", R"({"theme":null})", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", true},
      {"two objects", "{}{}", true},
      {"empty", "", true},
      {"too many elements", "[2,\"\",\"\",\"\",\"\",\"\",1,\"\",1,1,\"\",1]", true},
      {"deep nesting", R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}", false, "light",
       "#4fd1ff", "rounded", 10, 100, 0, "none"},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parse_theme_file(c.file);
    if (c.refused) {
      EXPECT_FALSE(parsed);
      if (!parsed) {
        // A refusal must say where in the text it happened, whatever the cause.
        EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
      }
      // A refused file leaves no look to check.
      continue;
    }
    // Stops the test here, since the next line reads the parsed value.
    ASSERT_TRUE(parsed) << parsed.error();
    // The given name replaces the one in the file and is trimmed like a typed one.
    ThemeProfile look = imported_look(*parsed, "  Импорт 42  ");
    // The version is 2 even when the file names none.
    EXPECT_EQ(look.version, 2u);
    EXPECT_EQ(look.name, "Импорт 42");
    EXPECT_EQ(look.theme, c.theme);
    EXPECT_EQ(look.accent, c.accent);
    // The same for each row, because no file supplies a usable second accent: #12345 is one digit
    // short.
    EXPECT_EQ(look.accent2, "#8b7cff");
    EXPECT_EQ(look.tab_shape, c.tab_shape);
    EXPECT_EQ(look.ui_radius, c.radius);
    EXPECT_EQ(look.ui_font, "segoe");
    EXPECT_EQ(look.ui_opacity, c.opacity);
    EXPECT_EQ(look.ui_blur, c.blur);
    EXPECT_EQ(look.wallpaper, c.wallpaper);
  }
  // A duplicate names the member.
  auto dup = parse_theme_file(R"({"accent":"#000000","accent":"#111111"})");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("accent"), std::string::npos);
}

}  // namespace
}  // namespace lumra::settings
