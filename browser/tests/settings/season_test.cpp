/*
 * Checks when the winter decorations show and what the season presets write into a settings
 * record. Whether they show depends on a manual switch, an automatic switch with a start and end
 * date, and the day passed in, so the tests do not rely on the clock. Presets change many members
 * at once, among them the same winter switches, and the last test follows one record through
 * several of them.
 */
#include <gtest/gtest.h>

#include "settings/sanitize.hpp"
#include "settings/season.hpp"

namespace lumra::settings {
namespace {

// By default only the dates decide: the manual switch is off and the automatic one on.
Settings winter(const char* start, const char* end, bool on = false, bool automatic = true) {
  Settings s = default_settings();
  s.winter_start = start;
  s.winter_end = end;
  s.winter_on = on;
  s.winter_auto = automatic;
  return s;
}

TEST(WinterWindow, DefaultWindowRunsOverTheNewYear) {
  // The start lies after the end, so the window wraps: 12-31 counts as past the start and 1-1 as
  // before the end. Both end days belong to it.
  const Settings s = winter("12-01", "01-14");
  for (MonthDay d : {MonthDay{12, 1}, MonthDay{12, 31}, MonthDay{1, 1}, MonthDay{1, 14}}) {
    EXPECT_TRUE(winter_decor_active_on(s, d)) << d.month << "-" << d.day;
  }
  for (MonthDay d : {MonthDay{11, 30}, MonthDay{1, 15}, MonthDay{7, 1}}) {
    EXPECT_FALSE(winter_decor_active_on(s, d)) << d.month << "-" << d.day;
  }
}

TEST(WinterWindow, WindowInsideOneYear) {
  const Settings march = winter("03-01", "03-31");
  EXPECT_TRUE(winter_decor_active_on(march, {3, 1}));
  EXPECT_TRUE(winter_decor_active_on(march, {3, 31}));
  EXPECT_FALSE(winter_decor_active_on(march, {2, 28}));
  EXPECT_FALSE(winter_decor_active_on(march, {4, 1}));
  // Equal dates mean that single day, not the whole year.
  const Settings one_day = winter("05-05", "05-05");
  EXPECT_TRUE(winter_decor_active_on(one_day, {5, 5}));
  EXPECT_FALSE(winter_decor_active_on(one_day, {5, 6}));
  EXPECT_TRUE(winter_decor_active_on(winter("02-01", "02-29"), {2, 28}));
}

TEST(WinterWindow, SwitchesAndBadDates) {
  // The manual switch wins, so the unreadable dates do not matter.
  EXPECT_TRUE(winter_decor_active_on(winter("x", "y", true, false), {7, 1}));
  // One bad date is enough to close the window, even for a day that the good one would suit.
  // Without sanitising first, no default date steps in.
  EXPECT_FALSE(winter_decor_active_on(winter("12/01", "01-14"), {12, 15}));
  EXPECT_FALSE(winter_decor_active_on(winter("12-01", "01-14", false, false), {12, 15}));
}

TEST(SeasonPresets, UnknownIdsChangeNothing) {
  for (const char* id : {"custom", "", "Autumn", "winter"}) {
    Settings s = default_settings();
    // Marks the record, so a preset that wrote anything before turning down the id would show.
    s.particles_count = 77;
    Settings before = s;
    EXPECT_FALSE(apply_season_preset(s, id)) << id;
    EXPECT_EQ(s, before) << id;
  }
}

TEST(SeasonPresets, EachPresetSetsItsBundleAndStaysSanitised) {
  for (const char* id : {"autumn", "sakura", "fireflies", "newyear", "blizzard", "quiet-snow"}) {
    Settings s = default_settings();
    // Both switches start opposite to what a preset must leave, so the checks below prove that it
    // set them.
    s.snow = true;
    s.particles = false;
    s.tree_size = 150;
    ASSERT_TRUE(apply_season_preset(s, id)) << id;
    EXPECT_FALSE(s.snow) << id;
    EXPECT_TRUE(s.particles) << id;
    EXPECT_EQ(s.tree_size, 150u) << id << ": the tree is never touched";
    Settings sanitized = s;
    sanitize_settings(sanitized);
    // Preset values must lie within the sanitiser's limits, or a later clean-up would quietly
    // alter the chosen season.
    EXPECT_EQ(sanitized, s) << id;
  }
}

TEST(SeasonPresets, WinterAndNonWinterBundles) {
  // One record goes through the presets in turn, so each must also undo what the one before set.
  Settings s = default_settings();
  ASSERT_TRUE(apply_season_preset(s, "quiet-snow"));
  EXPECT_EQ(s.particles_layers, 3u);
  EXPECT_EQ(s.particles_dir, "down");
  EXPECT_TRUE(s.winter_on);
  EXPECT_EQ(s.garland_mode, "off");
  // With the garland off the preset leaves its brightness alone; newyear later sets 70.
  EXPECT_EQ(s.garland_bright, 55u) << "left as it was";

  ASSERT_TRUE(apply_season_preset(s, "blizzard"));
  EXPECT_EQ(s.particles_count, 900u);
  EXPECT_EQ(s.particles_wind, 55);

  ASSERT_TRUE(apply_season_preset(s, "newyear"));
  EXPECT_EQ(s.garland_mode, "warm");
  EXPECT_EQ(s.garland_bright, 70u);
  EXPECT_TRUE(s.particles_newyear_pages);
  EXPECT_TRUE(winter_decor_active_on(s, {7, 1})) << "forced on all year";

  ASSERT_TRUE(apply_season_preset(s, "autumn"));
  EXPECT_FALSE(s.winter_auto);
  EXPECT_FALSE(s.winter_on);
  EXPECT_FALSE(s.particles_newyear_pages);
  EXPECT_EQ(s.particles_wind, -15);
  // This day lies in the usual window, but autumn has turned off both switches, so the dates are
  // no longer asked.
  EXPECT_FALSE(winter_decor_active_on(s, {12, 24}));
}

}  // namespace
}  // namespace lumra::settings
