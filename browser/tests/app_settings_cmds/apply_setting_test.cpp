/*
 * Feeds apply_setting single keys with raw JSON values and checks the changed settings, the status
 * text and the order of the host's steps. For a known key the value is read, clamped or replaced
 * by a fallback, then its side effects run, then the save, then the push. A refused value still
 * ends in a save and a push; only an unknown key returns false and does nothing.
 */
#include "app/settings_cmds/apply_setting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_host.hpp"

namespace lumra::app::settings_cmds {
namespace {

using Steps = std::vector<std::string>;

class ApplySetting : public ::testing::Test {
 protected:
  // The value is JSON text, so a string needs its inner quotes. The default "null" stands for a
  // key sent without a value.
  bool set(std::string_view key, std::string_view value = "null") { return apply_setting(host, key, value); }
  test::RecordingHost host;
  // Refers to the live settings inside host, so each check sees the latest change. It must stay
  // declared after host, which it is initialised from.
  settings::Settings& s = host.settings();
};

TEST_F(ApplySetting, UnknownKeysChangeNothingAndDoNotEvenPush) {
  // Keys are matched exactly: other capitals, a plural and the empty string are all unknown.
  for (std::string_view key : {"", "Theme", "THEME", "themes", "bogus"}) {
    EXPECT_FALSE(set(key, R"("light")")) << key;
  }
  EXPECT_EQ(s.theme, "dark");
  EXPECT_TRUE(host.steps.empty());
  EXPECT_FALSE(host.status);
  EXPECT_FALSE(host.saved());
}

TEST_F(ApplySetting, AThemeIsSavedSoARestartKeepsIt) {
  EXPECT_TRUE(set("theme", R"("light")"));
  // The colours are refreshed before the save, and the push comes last so that the page sees the
  // finished state.
  EXPECT_EQ(host.steps, (Steps{"colours", "save", "push"}));
  ASSERT_TRUE(host.saved());
  EXPECT_EQ(host.saved()->theme, "light");
  // A choice is compared exactly; anything else and a missing value fall back.
  for (std::string_view v : {R"("Light")", R"(" light")", "true", "null"}) {
    (void)set("theme", v);
    EXPECT_EQ(s.theme, "dark") << v;
  }
}

// One row of the number table; the member pointer lets one loop check different fields.
struct NumberCase {
  std::string_view key;
  std::string_view value;
  std::uint32_t want;
  std::uint32_t settings::Settings::*member;
};

TEST_F(ApplySetting, NumbersAreReadLenientlyClampedOrFallBack) {
  using S = settings::Settings;
  // A leading "+" is accepted in a text, while spaces, signs without digits, fractions, negatives
  // and values past 64 bits give the default. For ramLimit 0 is a value of its own, but 100 is
  // lifted to the minimum of 256.
  const NumberCase cases[] = {
      {"particlesCount", "null", 60, &S::particles_count},
      {"particlesCount", R"("+50")", 50, &S::particles_count},
      {"particlesCount", R"(" 50")", 60, &S::particles_count},
      {"particlesCount", "5", 10, &S::particles_count},
      {"particlesCount", "99999", 5000, &S::particles_count},
      {"particlesCount", "4294967306", 10, &S::particles_count},  // 2^32 + 10: its low bits
      {"particlesCount", "-5", 60, &S::particles_count},
      {"particlesCount", "50.5", 60, &S::particles_count},
      {"particlesCount", R"("+")", 60, &S::particles_count},
      {"particlesCount", R"("-50")", 60, &S::particles_count},
      {"particlesCount", R"("18446744073709551616")", 60, &S::particles_count},  // 2^64
      {"ramLimit", "0", 0, &S::ram_limit_mb},
      {"ramLimit", "100", 256, &S::ram_limit_mb},
      {"ramLimit", "20000", 16384, &S::ram_limit_mb},
      {"ramLimit", R"("abc")", 2048, &S::ram_limit_mb},
      {"ramLimit", "4294967296", 256, &S::ram_limit_mb},  // not 0 as a whole, 0 in its low bits
      {"maxActiveTabs", R"("")", 0, &S::max_active_tabs},
      {"maxActiveTabs", "300", 200, &S::max_active_tabs},
      {"particlesLayers", "2", 3, &S::particles_layers},
      {"particlesLayers", "7", 4, &S::particles_layers},
      {"userscriptsMaxStorageMb", "0", 1, &S::userscripts_max_storage_mb},
  };
  // The settings carry over between rows, which shows that a bad value gives the default and not
  // the previous value: after "+50" has set 50, " 50" yields 60.
  for (const auto& c : cases) {
    EXPECT_TRUE(set(c.key, c.value));
    EXPECT_EQ(s.*(c.member), c.want) << c.key << " " << c.value;
  }
}

TEST_F(ApplySetting, SignedWindReadsNegativeTextsAndClamps) {
  // Unlike the unsigned keys, a minus sign is read here, and both ends clamp: -400 gives -100.
  // Unreadable values and fractions give 0.
  const std::pair<std::string_view, std::int32_t> cases[] = {
      {R"("-40")", -40}, {"-400", -100}, {"400", 100}, {R"("+7")", 7}, {R"("x")", 0}, {"1.5", 0}};
  for (const auto& [value, want] : cases) {
    (void)set("particlesWind", value);
    EXPECT_EQ(s.particles_wind, want) << value;
  }
}

TEST_F(ApplySetting, ColoursAreTrimmedAndLowerCasedOrLeftAlone) {
  const std::string before = s.accent;
  // Only five hex digits, so it is refused; the next line shows that colour names are refused too.
  EXPECT_TRUE(set("accent", R"("#ABCDE")"));
  EXPECT_TRUE(set("accent", R"("red")"));
  EXPECT_EQ(s.accent, before);
  // Refused, yet the colours, the save and the push still follow.
  EXPECT_EQ(host.steps, (Steps{"colours", "save", "push", "colours", "save", "push"}));
  EXPECT_TRUE(set("accent", R"("  #ABCDEF ")"));
  EXPECT_EQ(s.accent, "#abcdef");
  EXPECT_TRUE(set("particlesColor", R"(" AUTO ")"));
  EXPECT_EQ(s.particles_color, "auto");
  // "auto" is valid for particlesColor but not for this key, which stays at its own colour.
  EXPECT_TRUE(set("particlesNewyearColor", R"("auto")"));
  EXPECT_EQ(s.particles_newyear_color, "#ff5f6d");
}

TEST_F(ApplySetting, ABadWinterDateKeepsTheDateAndSkipsTheEarlySteps) {
  const std::string before = s.winter_start;
  // Neither 31 can be a month, so the date is refused whichever part is read as the month.
  EXPECT_TRUE(set("winterStart", R"("31-31")"));
  EXPECT_EQ(s.winter_start, before);
  EXPECT_EQ(host.steps, (Steps{"save", "push"}));
}

TEST_F(ApplySetting, MemorySaverThresholdsSwitchToCustom) {
  s.freeze_minutes = 5;
  // Discarding may not come before freezing, so 1 is raised to the freeze time of 5. Changing a
  // threshold by hand also sets the mode to custom.
  EXPECT_TRUE(set("discardMinutes", "1"));
  EXPECT_EQ(s.discard_minutes, 5u);
  EXPECT_EQ(s.memory_saver_mode, "custom");
  s.discard_minutes = 30;
  // The same rule from the other side: raising freeze to 50 pulls discard up from 30 to 50.
  EXPECT_TRUE(set("freezeMinutes", "50"));
  EXPECT_EQ(s.discard_minutes, 50u);
  s.memory_saver = false;
  // "OFF" is not the exact "off", so it falls back to balanced, which also switches the saver on
  // and puts the freeze time back from 50 to 5.
  EXPECT_TRUE(set("memorySaverMode", R"("OFF")"));
  EXPECT_EQ(s.memory_saver_mode, "balanced");
  EXPECT_TRUE(s.memory_saver);
  EXPECT_EQ(s.freeze_minutes, 5u);
  EXPECT_EQ(host.status, "Memory Saver: режим «balanced».");
  EXPECT_TRUE(set("msMode", R"("off")"));
  EXPECT_FALSE(s.memory_saver);
  EXPECT_EQ(host.status, "Memory Saver выключен.");
}

TEST_F(ApplySetting, KeysWithEffectsBeyondTheirMember) {
  // An unmatched name falls back to ddg, and the choice still marks the engine as migrated.
  EXPECT_TRUE(set("searchEngine", R"("Google")"));
  EXPECT_EQ(s.search_engine, "ddg");
  EXPECT_TRUE(s.search_engine_migrated);
  // A JSON true, unlike an unknown text, selects google.
  EXPECT_TRUE(set("searchEngine", "true"));
  EXPECT_EQ(s.search_engine, "google");
  EXPECT_EQ(host.status, "Поисковик сохранён.");

  // Choosing the new year type switches particles and its pages on and the older snow setting off.
  s.snow = true;
  EXPECT_TRUE(set("particlesType", R"("newyear")"));
  EXPECT_TRUE(s.particles && s.particles_newyear_pages);
  EXPECT_FALSE(s.snow);

  // With a bubble on screen, the style change closes it and a relayout follows before the save.
  host.bubble_shown = true;
  host.steps.clear();
  EXPECT_TRUE(set("downloadStyle", R"("chrome")"));
  EXPECT_EQ(s.download_style, "panel");
  EXPECT_EQ(host.steps, (Steps{"bubble", "relayout", "save", "push"}));
  EXPECT_EQ(host.status, "Стиль загрузок: Firefox — боковая панель.");

  // An address that is not a web address empties the setting, yet the same status is reported.
  EXPECT_TRUE(set("adblockRulesUrl", R"(" ftp://rules.test/list ")"));
  EXPECT_EQ(s.adblock_rules_url, "");
  EXPECT_EQ(host.status, "Источник правил сохранён.");
  EXPECT_TRUE(set("adblockRulesUrl", R"(" https://rules.test/list ")"));
  EXPECT_EQ(s.adblock_rules_url, "https://rules.test/list");

  EXPECT_TRUE(set("homepage", R"("example.test")"));
  EXPECT_EQ(s.homepage, "https://example.test");
  EXPECT_TRUE(set("homepage", R"("two words.test")"));
  EXPECT_EQ(s.homepage, "lumra://newtab");
  EXPECT_EQ(host.status, "Стартовая страница сохранена.");
}

TEST_F(ApplySetting, UserscriptKeysReloadScriptsBeforeSaving) {
  EXPECT_TRUE(set("userscriptsMaxStorageMb", "0"));
  EXPECT_EQ(host.steps, (Steps{"scripts", "save", "push"}));
}

TEST_F(ApplySetting, DecorationAndParticleResetsAndPresets) {
  s.decor_thickness = 6;
  // Flipped rather than set, so it differs from the default whatever that is and a reset of it
  // would show.
  s.tree_on = !s.tree_on;
  const bool tree = s.tree_on;
  EXPECT_TRUE(set("decorReset"));
  EXPECT_EQ(s.decor_thickness, 3u);
  EXPECT_EQ(s.tree_on, tree);  // tree members stay
  EXPECT_EQ(host.status, "Зимние украшения сброшены к стандартным.");

  s.particles_count = 999;
  s.particles_pause_settings = !s.particles_pause_settings;
  const bool pause = s.particles_pause_settings;
  EXPECT_TRUE(set("particlesReset"));
  EXPECT_EQ(s.particles_count, 60u);
  EXPECT_EQ(s.particles_pause_settings, pause);

  host.steps.clear();
  host.status.reset();
  // "custom" names no set of values to apply, so nothing but the save and the push happens and no
  // status is set.
  EXPECT_TRUE(set("decorPreset", R"("custom")"));
  EXPECT_EQ(host.steps, (Steps{"save", "push"}));
  EXPECT_FALSE(host.status);
  EXPECT_TRUE(set("decorPreset", R"("autumn")"));
  EXPECT_EQ(host.status, "Пресет оформления применён.");
}

TEST_F(ApplySetting, MemorySaverListsKeepOneSortedEntryPerHost) {
  // The address is reduced to its lower-case host, so adding "mail.test" later leaves one entry,
  // sorted behind "b.test".
  EXPECT_TRUE(set("msExceptionAdd", R"("https://Mail.test/inbox")"));
  EXPECT_TRUE(set("msExceptionAdd", R"("b.test")"));
  host.status.reset();
  EXPECT_TRUE(set("msExceptionAdd", R"("mail.test")"));
  EXPECT_EQ(s.ms_exceptions, (std::vector<std::string>{"b.test", "mail.test"}));
  EXPECT_EQ(host.status, "mail.test всегда активен.");
  host.status.reset();
  // A text that is no host is ignored without a status, though the call still returns true because
  // the key is known.
  EXPECT_TRUE(set("msFastAdd", R"("bad host!")"));
  EXPECT_TRUE(s.ms_fast.empty());
  EXPECT_FALSE(host.status);
  // Removal normalises its text in the same way, so the capitals still match the stored entry.
  EXPECT_TRUE(set("msExceptionRemove", R"("MAIL.test")"));
  EXPECT_EQ(s.ms_exceptions, (std::vector<std::string>{"b.test"}));

  s.ms_evicted_total = 7;
  EXPECT_TRUE(set("msResetStats"));
  EXPECT_EQ(s.ms_evicted_total, 0u);
  EXPECT_EQ(host.status, "Статистика Memory Saver сброшена.");
}

}  // namespace
}  // namespace lumra::app::settings_cmds
