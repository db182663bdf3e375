/*
 * Runs the settings switches and the reset commands on a recording host and checks what they leave
 * behind. A command writes the live settings, which the tests reach through s, while the host logs
 * its effects by name in steps, keeps the saved copy and holds the latest status text. The step
 * lists are compared whole, so the order of effects is part of the contract: each compared list
 * ends in push, and a save comes before that push. steps keeps growing within a test, so it is
 * cleared before a second sequence is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_cmds/apply_toggle.hpp"
#include "app/settings_cmds/reset_settings.hpp"
#include "recording_host.hpp"

namespace lumra::app::settings_cmds {
namespace {

using Steps = std::vector<std::string>;

class Toggles : public ::testing::Test {
 protected:
  test::RecordingHost host;
  // Must stay below host: members are initialised in declaration order, and this reference is
  // taken from host.
  settings::Settings& s = host.settings();
};

TEST_F(Toggles, UnknownNamesChangeNothing) {
  // Names are matched by exact case: "glow" is a switch in the next test, "Glow" is not.
  EXPECT_FALSE(toggle_setting(host, "Glow"));
  EXPECT_FALSE(toggle_setting(host, "theme"));  // a setting, yet no switch
  EXPECT_TRUE(host.steps.empty());
  EXPECT_FALSE(host.saved());
}

TEST_F(Toggles, ASwitchFlipsItsMemberAndRunsTheSequence) {
  const bool glow = s.glow;
  EXPECT_TRUE(toggle_setting(host, "glow"));
  EXPECT_EQ(s.glow, !glow);
  EXPECT_EQ(host.steps, (Steps{"perms", "save", "colours", "push"}));
  ASSERT_TRUE(host.saved());
  EXPECT_EQ(host.saved()->glow, !glow);
  host.steps.clear();
  EXPECT_TRUE(toggle_setting(host, "bookmarksBar"));
  EXPECT_EQ(host.steps, (Steps{"perms", "save", "relayout", "push"}));
}

TEST_F(Toggles, SnowAndParticlesShareOneSwitch) {
  s.snow = false;
  s.particles = true;
  EXPECT_TRUE(toggle_setting(host, "snow"));
  EXPECT_TRUE(s.snow);
  EXPECT_FALSE(s.particles);
  EXPECT_EQ(s.particles_type, "snow");
  // Particles count as on while snow is: the switch turns both off.
  EXPECT_TRUE(toggle_setting(host, "particles"));
  EXPECT_FALSE(s.snow);
  EXPECT_FALSE(s.particles);
  // Turning snow on wrote "snow" as the type; turning it off must leave the chosen type alone.
  s.particles_type = "rain";
  s.snow = true;
  EXPECT_TRUE(apply_toggle(host, "snow", false));
  EXPECT_EQ(s.particles_type, "rain");
}

TEST_F(Toggles, SwitchesWithTheirOwnEffects) {
  s.memory_saver_mode = "max";
  // The switch has two positions but the mode is a text: off drops "max", and on gives "balanced"
  // rather than bringing "max" back.
  EXPECT_TRUE(apply_toggle(host, "memSaver", false));
  EXPECT_EQ(s.memory_saver_mode, "off");
  EXPECT_TRUE(apply_toggle(host, "memSaver", true));
  EXPECT_EQ(s.memory_saver_mode, "balanced");

  s.ai_save = true;
  host.store().ai_history.push_back({});
  EXPECT_TRUE(toggle_setting(host, "aiSave"));
  EXPECT_TRUE(host.store().ai_history.empty());

  host.steps.clear();
  EXPECT_TRUE(apply_toggle(host, "protection", false));
  // The switch's cell is written before the push that hands it to the engine.
  EXPECT_EQ(host.steps, (Steps{"guards", "scripts", "protect", "perms", "save", "push"}));
  EXPECT_EQ(host.status, "Защита выключена. Сайты будут открываться как есть.");

  EXPECT_TRUE(apply_toggle(host, "hw", true));
  EXPECT_EQ(host.status, "Применится после перезапуска браузера.");

  s.userscripts_enabled = false;
  EXPECT_TRUE(toggle_setting(host, "userscriptsCatalogSleazy"));
  EXPECT_EQ(host.status, "Пользовательские скрипты выключены.");
}

TEST_F(Toggles, RulesAutoUpdateChecksOnlyWithASource) {
  // An address made of blanks counts as no source, so only the switch's own message appears.
  s.adblock_rules_url = "   ";
  EXPECT_TRUE(apply_toggle(host, "adblockRulesAuto", true));
  EXPECT_EQ(host.status, "Автообновление правил включено.");
  s.adblock_rules_url = "https://rules.test/list";
  // The switch is already on here; applying true again still starts the check.
  EXPECT_TRUE(apply_toggle(host, "adblockRulesAuto", true));
  EXPECT_EQ(host.status, "rules check");
}

class Resets : public Toggles {};

TEST_F(Resets, AllSettingsAndSiteRulesGo) {
  s.theme = "light";
  s.protection_on = false;
  host.store().site_rules.push_back({});
  reset_all_settings(host);
  EXPECT_EQ(s, settings::default_settings());
  // Site rules live in the store, outside the settings, so the comparison above would not notice
  // them left behind.
  EXPECT_TRUE(host.store().site_rules.empty());
  EXPECT_EQ(host.steps, (Steps{"scripts", "guards", "perms", "protect", "save", "colours", "push"}));
  EXPECT_EQ(host.status, "Настройки сброшены.");
  ASSERT_TRUE(host.saved());
  EXPECT_EQ(host.saved()->theme, "dark");
}

TEST_F(Resets, ASectionResetsOnlyItsMembers) {
  s.theme = "light";
  s.sync_folder = "/sync";
  s.profile_status = "занят";
  s.protection_on = false;
  reset_settings_section(host, "look");
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.sync_folder, "");
  EXPECT_EQ(s.profile_status, settings::default_settings().profile_status);
  EXPECT_FALSE(s.protection_on);
  EXPECT_EQ(host.status, "Раздел «Внешний вид» сброшен. Остальные настройки не тронуты.");

  s.ai_key = "secret";
  // A protected key kept from the file that could not be opened goes too,
  // or the next save would write it back.
  s.ai_key_at_rest = {"protected", ""};
  reset_settings_section(host, "ai");
  EXPECT_EQ(s.ai_key, "");
  EXPECT_TRUE(s.ai_key_at_rest.stored.empty());
  s.allow_multi_downloads = true;
  reset_settings_section(host, "downloads");
  EXPECT_FALSE(s.allow_multi_downloads);
}

TEST_F(Resets, TheExtraSectionStillRefreshesAndSaves) {
  reset_settings_section(host, "extra");
  // The same steps as the full reset, without colours.
  EXPECT_EQ(host.steps, (Steps{"scripts", "guards", "perms", "protect", "save", "push"}));
  EXPECT_EQ(host.status, "Раздел «Прочее» сброшен. Остальные настройки не тронуты.");
}

TEST_F(Resets, AnUnknownSectionOnlyReports) {
  s.search_engine = "own";
  reset_settings_section(host, "Search");
  EXPECT_EQ(s.search_engine, "own");
  // Unlike an unknown switch, an unknown section still pushes, but nothing is saved.
  EXPECT_EQ(host.steps, (Steps{"push"}));
  EXPECT_EQ(host.status, "Неизвестный раздел настроек.");
  EXPECT_FALSE(host.saved());
}

TEST_F(Resets, EverySectionNamesOnlyRealMembers) {
  // A misspelt key in a section table would stop copy_members.
  ASSERT_EQ(settings_sections().size(), 13u);
  for (const auto& section : settings_sections()) reset_settings_section(host, section.id);
  EXPECT_EQ(host.status, "Раздел «Прочее» сброшен. Остальные настройки не тронуты.");
}

}  // namespace
}  // namespace lumra::app::settings_cmds
