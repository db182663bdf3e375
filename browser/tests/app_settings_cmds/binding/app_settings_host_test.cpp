// The settings commands as the UI page sends them to the running App.
#include "app/ui_bridge/command_handler.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"

#include "app/app_fixture.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "storage/store.hpp"

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumra::app::settings_cmds {
namespace {

// Sends commands through the same handler the UI page uses and checks the running App, its status
// and the store file in the profile folder.
class AppSettings : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  void send(const std::string& message) { commands::handle_chrome_command(app(), message); }
  // Reads the file again on each call, so it shows what a restart would load. It is empty when
  // there is no readable file, so assert it before dereferencing.
  std::optional<settings::Settings> saved() {
    auto store = storage::read_store_file(storage::profile_dir("default") / "store.json");
    if (!store) return std::nullopt;
    return store->settings;
  }
};

TEST_F(AppSettings, AThemeSetFromThePageIsSavedAndPushed) {
  // Taken before the command, so the comparison proves that this command pushed.
  const auto pushes = app().ui.pushes;
  send(R"({"cmd": "set", "key": "theme", "value": "light"})");
  EXPECT_EQ(app().store.settings.theme, "light");
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->theme, "light");
  EXPECT_GT(app().ui.pushes, pushes);
  // An unknown key is dropped without a push.
  const auto after = app().ui.pushes;
  // The capital T makes the key unknown, and the valid theme name beside it must not be applied.
  send(R"({"cmd": "set", "key": "Theme", "value": "amoled"})");
  EXPECT_EQ(app().store.settings.theme, "light");
  EXPECT_EQ(app().ui.pushes, after);
}

// Every numeric field of the settings panel, as the panel sends it (a JSON
// number) and as text: both land within the key's range and are saved.
TEST_F(AppSettings, EveryNumericKeyTakesANumberAndANumericTextAlike) {
  using S = settings::Settings;
  // One numeric key with a value that must survive unchanged and one that must clamp to the top,
  // plus a reader for the settings member behind it.
  struct Case {
    const char* key;
    std::int64_t value;  // inside the key's range
    std::int64_t above;  // past its top, and where it clamps to
    std::int64_t top;
    std::function<std::int64_t(const S&)> member;
  };
  // Wraps a member pointer in a reader that widens to 64 bits, so signed and unsigned settings are
  // compared in one type.
  const auto u = [](std::uint32_t S::*m) { return [m](const S& s) { return static_cast<std::int64_t>(s.*m); }; };
  // particlesWind has its own reader because it is signed. A discardMinutes below the freeze time
  // would be raised to it, so its value has to lie above the default freeze time.
  const std::vector<Case> cases = {
      {"uiRadius", 7, 30, 18, u(&S::ui_radius)},
      {"uiOpacity", 77, 130, 100, u(&S::ui_opacity)},
      {"uiBlur", 9, 30, 24, u(&S::ui_blur)},
      {"particlesCount", 321, 9000, 5000, u(&S::particles_count)},
      {"particlesScale", 150, 300, 200, u(&S::particles_scale)},
      {"particlesSpeed", 150, 300, 200, u(&S::particles_speed)},
      {"particlesWind", -40, 400, 100, [](const S& s) { return std::int64_t{s.particles_wind}; }},
      {"particlesOpacity", 44, 130, 100, u(&S::particles_opacity)},
      {"particlesTurbulence", 44, 130, 100, u(&S::particles_turbulence)},
      {"particlesGravity", 44, 130, 100, u(&S::particles_gravity)},
      {"particlesGusts", 44, 130, 100, u(&S::particles_gusts)},
      {"decorThickness", 5, 9, 6, u(&S::decor_thickness)},
      {"decorMelt", 44, 130, 100, u(&S::decor_melt)},
      {"plowInterval", 123, 900, 600, u(&S::plow_interval)},
      {"plowSpeed", 123, 300, 200, u(&S::plow_speed)},
      {"plowSize", 123, 300, 140, u(&S::plow_size)},
      {"treeSize", 123, 300, 160, u(&S::tree_size)},
      {"treeToys", 17, 30, 24, u(&S::tree_toys)},
      {"treeWind", 44, 130, 100, u(&S::tree_wind)},
      {"freezeMinutes", 2, 2000, 1440, u(&S::freeze_minutes)},
      {"discardMinutes", 1400, 2000, 1440, u(&S::discard_minutes)},
      {"memoryPressure", 33, 90, 50, u(&S::memory_pressure_pct)},
      {"maxActiveTabs", 12, 300, 200, u(&S::max_active_tabs)},
      {"ramLimit", 4096, 20000, 16384, u(&S::ram_limit_mb)},
      {"idle", 45, 300, 240, u(&S::idle_minutes)},
      {"energyThreshold", 33, 90, 50, u(&S::energy_threshold_pct)},
      {"minimizeMinutes", 17, 200, 120, u(&S::minimize_minutes)},
      {"userscriptsMaxStorageMb", 17, 90, 50, u(&S::userscripts_max_storage_mb)},
      {"autoCleanDays", 17, 200, 90, u(&S::auto_clean_days)},
      {"passwordAutolockMin", 17, 200, 120, u(&S::password_autolock_min)},
  };
  for (const Case& c : cases) {
    // The same value goes out twice, for example as 321 and as "321", and both must be stored as
    // 321.
    for (const nlohmann::json& value : {nlohmann::json(c.value), nlohmann::json(std::to_string(c.value))}) {
      SCOPED_TRACE(std::string(c.key) + " = " + value.dump());
      // Starting from defaults each time keeps the text round from passing on what the number
      // round left behind.
      app().store.settings = settings::Settings{};
      send(nlohmann::json{{"cmd", "set"}, {"key", c.key}, {"value", value}}.dump());
      EXPECT_EQ(c.member(app().store.settings), c.value);
      ASSERT_TRUE(saved());
      // The live settings were checked above; this one proves that the value also reached the
      // file.
      EXPECT_EQ(c.member(*saved()), c.value);
    }
    // Past the top the value is clamped, not refused: particlesWind 400 ends at 100 in both forms.
    for (const nlohmann::json& value : {nlohmann::json(c.above), nlohmann::json(std::to_string(c.above))}) {
      SCOPED_TRACE(std::string(c.key) + " = " + value.dump());
      send(nlohmann::json{{"cmd", "set"}, {"key", c.key}, {"value", value}}.dump());
      EXPECT_EQ(c.member(app().store.settings), c.top);
    }
  }
}

TEST_F(AppSettings, SwitchesReachTheCellsEveryTabShares) {
  // These are copies of the shared pointers taken before any toggle, as a tab's handlers would
  // hold them. A toggle must change the value they point to; a new cell would leave such holders
  // with the old value.
  const auto perms = app().tabs.cells.perm_defaults;
  const auto protection = app().tabs.cells.protection;
  const auto downloads = app().tabs.cells.download_guard;
  const bool notif = app().store.settings.perm_notifications;
  send(R"({"cmd": "toggle", "name": "permNotif"})");
  // Notifications are the lowest bit of the permission cell, so the mask leaves the other
  // permissions out of the comparison.
  EXPECT_EQ((perms->load() & 1) != 0, !notif);
  send(R"({"cmd": "toggle", "name": "protection"})");
  EXPECT_EQ(protection->load(), app().store.settings.protection_on);
  // The expected text is chosen by the state after the toggle, so the test holds whichever way
  // protection is set by default.
  EXPECT_EQ(app().status, app().store.settings.protection_on ? "Защита включена. Реклама и трекеры блокируются."
                                                             : "Защита выключена. Сайты будут открываться как есть.");
  send(R"({"cmd": "toggle", "name": "dlGuard"})");
  EXPECT_EQ(downloads->load(), app().store.settings.download_guard);
  // The cells are the same ones the handlers hold, not replacements.
  EXPECT_EQ(perms, app().tabs.cells.perm_defaults);
  EXPECT_EQ(protection, app().tabs.cells.protection);
}

TEST_F(AppSettings, AResetRestoresDefaultsCellsAndSiteRules) {
  send(R"({"cmd": "toggle", "name": "protection"})");
  send(R"({"cmd": "set", "key": "theme", "value": "light"})");
  // A rule is put in directly, so that the reset has something to clear besides the settings.
  app().store.site_rules.push_back({});
  send(R"({"cmd": "reset"})");
  // Compares the whole settings object, so a member that the reset misses also fails here.
  EXPECT_EQ(app().store.settings, settings::default_settings());
  EXPECT_TRUE(app().store.site_rules.empty());
  // The earlier toggle changed the shared cell too; a reset of the store alone would leave open
  // tabs on the old state.
  EXPECT_EQ(app().tabs.cells.protection->load(), app().store.settings.protection_on);
  EXPECT_EQ(app().status, "Настройки сброшены.");
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->theme, "dark");
  // A section name that is not known is answered with a status of its own.
  send(R"({"cmd": "resetSection", "section": "nope"})");
  EXPECT_EQ(app().status, "Неизвестный раздел настроек.");
}

}  // namespace
}  // namespace lumra::app::settings_cmds
