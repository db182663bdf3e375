// The dispatcher's rows bound to the App: they run on the App's own tab
// list, store and crash-recovery tabs, reached through the App's handler.
#include "app/chrome/binding/app_chrome_env.hpp"

#include "app/app_fixture.hpp"
#include "app/chrome/dispatch.hpp"
#include "app/chrome/binding/command_handler.hpp"
#include "storage/profile_paths.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"

namespace lumra::app::chrome {
namespace {

class AppChromeEnvTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  void run(std::string_view message) { commands::handle_chrome_command(app(), message); }
  tabs::TabsState& state() { return app().tabs; }
};

TEST_F(AppChromeEnvTest, TypedAddressesOpenAndTheSessionReachesTheProfile) {
  run(R"({"cmd": "newTab"})");
  ASSERT_EQ(state().list.size(), 1u);
  run(R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_EQ(views().record(state().list[0].webview->id()).loads.back(), "https://docs.test");
  run(R"({"cmd": "newTab", "url": "https://b.test/"})");
  const auto file = storage::read_session_file(storage::profile_dir(app().profile_id), app().profile_id);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->tabs.back().url, "https://b.test/");
}

TEST_F(AppChromeEnvTest, RestoreSessionTakesTheAppsCrashTabs) {
  run(R"({"cmd": "newTab"})");
  app().rescue = {{{.url = "https://a.test/"}, {.url = "https://b.test/"}}, 1, 2, true};
  run(R"({"cmd": "restoreSession"})");
  EXPECT_TRUE(app().rescue.tabs.empty());
  EXPECT_FALSE(app().rescue.unanswered);
  ASSERT_EQ(state().list.size(), 2u);
  EXPECT_EQ(state().active, 1u);
  EXPECT_EQ(app().status, "Восстановлено вкладок: 2.");
}

TEST_F(AppChromeEnvTest, NavigatingForgetsTheWarningPage) {
  run(R"({"cmd": "newTab"})");
  app().bridge.warning = state::WarningRecord{.view_id = state().list[0].id, .nonce = "n", .host = "bad.test"};
  run(R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_FALSE(app().bridge.warning);
}

TEST_F(AppChromeEnvTest, OtherCommandsLeaveTheCrashTabsInPlace) {
  app().rescue.tabs = {{.url = "https://a.test/"}};
  run(R"({"cmd": "closeTab"})");
  run("not json");
  EXPECT_EQ(app().rescue.tabs.size(), 1u);
}

TEST_F(AppChromeEnvTest, OnlyTheTabRowsAreTheDispatchers) {
  const auto row = [](std::string_view message) { return is_dispatcher_row(*parse_chrome_command(message)); };
  EXPECT_TRUE(row(R"({"cmd": "newTab"})"));
  EXPECT_TRUE(row(R"({"cmd": "groupCollapse", "name": "x"})"));
  EXPECT_TRUE(row(R"({"cmd": "quit"})"));
  EXPECT_FALSE(row(R"({"cmd": "ready"})"));
  EXPECT_FALSE(row(R"({"cmd": "download", "id": 1})"));
  EXPECT_FALSE(row(R"({"cmd": "windowMin"})"));
  EXPECT_FALSE(row(R"({"cmd": "bookmark"})"));
}

TEST_F(AppChromeEnvTest, TheStarAndTheSettingsRowsReachTheAppsStore) {
  run(R"({"cmd": "newTab", "url": "https://a.test/"})");
  run(R"({"cmd": "bookmark"})");
  ASSERT_EQ(app().store.bookmarks.size(), 1u);
  EXPECT_EQ(app().store.bookmarks[0].url, "https://a.test/");
  run(R"({"cmd": "delBookmark", "url": "https://a.test/"})");
  EXPECT_TRUE(app().store.bookmarks.empty());
  run(R"({"cmd": "set", "key": "theme", "value": "amoled"})");
  EXPECT_EQ(app().store.settings.theme, "amoled");
  run(R"({"cmd": "resetSection", "section": "look"})");
  EXPECT_EQ(app().store.settings.theme, "dark");
  const auto saved = storage::read_store_file(storage::profile_dir("default") / "store.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "dark");
}

}  // namespace
}  // namespace lumra::app::chrome
