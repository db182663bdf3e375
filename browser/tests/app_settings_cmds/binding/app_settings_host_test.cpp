// The settings commands as the UI page sends them to the running App.
#include "app/chrome/binding/command_handler.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"

#include "app/app_fixture.hpp"
#include "app/chrome/binding/ui_bridge.hpp"
#include "storage/store.hpp"

namespace lumra::app::settings_cmds {
namespace {

class AppSettings : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  void send(const std::string& message) { commands::handle_chrome_command(app(), message); }
  std::optional<settings::Settings> saved() {
    auto store = storage::read_store_file(storage::profile_dir("default") / "store.json");
    if (!store) return std::nullopt;
    return store->settings;
  }
};

TEST_F(AppSettings, AThemeSetFromThePageIsSavedAndPushed) {
  const auto pushes = app().ui.pushes;
  send(R"({"cmd": "set", "key": "theme", "value": "light"})");
  EXPECT_EQ(app().store.settings.theme, "light");
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->theme, "light");
  EXPECT_GT(app().ui.pushes, pushes);
  // An unknown key is dropped without a push.
  const auto after = app().ui.pushes;
  send(R"({"cmd": "set", "key": "Theme", "value": "amoled"})");
  EXPECT_EQ(app().store.settings.theme, "light");
  EXPECT_EQ(app().ui.pushes, after);
}

TEST_F(AppSettings, SwitchesReachTheCellsEveryTabShares) {
  const auto perms = app().tabs.cells.perm_defaults;
  const auto protection = app().tabs.cells.protection;
  const auto downloads = app().tabs.cells.download_guard;
  const bool notif = app().store.settings.perm_notifications;
  send(R"({"cmd": "toggle", "name": "permNotif"})");
  EXPECT_EQ((perms->load() & 1) != 0, !notif);
  send(R"({"cmd": "toggle", "name": "protection"})");
  EXPECT_EQ(protection->load(), app().store.settings.protection_on);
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
  app().store.site_rules.push_back({});
  send(R"({"cmd": "reset"})");
  EXPECT_EQ(app().store.settings, settings::default_settings());
  EXPECT_TRUE(app().store.site_rules.empty());
  EXPECT_EQ(app().tabs.cells.protection->load(), app().store.settings.protection_on);
  EXPECT_EQ(app().status, "Настройки сброшены.");
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->theme, "dark");
  send(R"({"cmd": "resetSection", "section": "nope"})");
  EXPECT_EQ(app().status, "Неизвестный раздел настроек.");
}

}  // namespace
}  // namespace lumra::app::settings_cmds
