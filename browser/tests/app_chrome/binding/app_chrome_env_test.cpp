#include "app/chrome/binding/app_chrome_env.hpp"

#include "app/app_fixture.hpp"
#include "platform/view_extras/fake_view_extras.hpp"
#include "storage/session_file.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::app::chrome {
namespace {

class AppChromeEnvTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    previous = platform::install_view_extras(std::make_unique<platform::fake::FakeViewExtras>());
    make_app();
  }
  void TearDown() override {
    state.list.clear();
    state.retired_webviews.clear();
    (void)platform::install_view_extras(std::move(previous));
  }

  tabs::TabsState state;
  std::unique_ptr<platform::ViewExtras> previous;
};

TEST_F(AppChromeEnvTest, TypedAddressesOpenAndTheSessionReachesTheProfile) {
  (void)run_chrome_command(app(), state, R"({"cmd": "newTab"})");
  ASSERT_EQ(state.list.size(), 1u);
  (void)run_chrome_command(app(), state, R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_EQ(views().record(state.list[0].webview->id()).loads.back(), "https://docs.test");
  (void)run_chrome_command(app(), state, R"({"cmd": "newTab", "url": "https://b.test/"})");
  const auto file = storage::read_session_file(storage::profile_dir(app().profile_id), app().profile_id);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->tabs.back().url, "https://b.test/");
}

TEST_F(AppChromeEnvTest, RestoreSessionTakesTheAppsCrashTabs) {
  (void)run_chrome_command(app(), state, R"({"cmd": "newTab"})");
  app().crash_tabs = {{.url = "https://a.test/"}, {.url = "https://b.test/"}};
  app().crash_tabs_active = 1;
  (void)run_chrome_command(app(), state, R"({"cmd": "restoreSession"})");
  EXPECT_TRUE(app().crash_tabs.empty());
  ASSERT_EQ(state.list.size(), 2u);
  EXPECT_EQ(state.active, 1u);
  EXPECT_EQ(app().status, "Восстановлено вкладок: 2.");
}

TEST_F(AppChromeEnvTest, NavigatingForgetsTheWarningPage) {
  (void)run_chrome_command(app(), state, R"({"cmd": "newTab"})");
  app().bridge.warning = state::WarningRecord{.view_id = state.list[0].id, .nonce = "n", .host = "bad.test"};
  (void)run_chrome_command(app(), state, R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_FALSE(app().bridge.warning);
}

TEST_F(AppChromeEnvTest, OtherCommandsLeaveTheCrashTabsInPlace) {
  app().crash_tabs = {{.url = "https://a.test/"}};
  (void)run_chrome_command(app(), state, R"({"cmd": "closeTab"})");
  (void)run_chrome_command(app(), state, "not json");
  EXPECT_EQ(app().crash_tabs.size(), 1u);
}

TEST_F(AppChromeEnvTest, OnlyTheTabRowsAreTakenTheRestStayWithTheApp) {
  EXPECT_TRUE(run_chrome_command(app(), state, R"({"cmd": "newTab"})"));
  EXPECT_TRUE(run_chrome_command(app(), state, R"({"cmd": "groupCollapse", "name": "x"})"));
  EXPECT_TRUE(run_chrome_command(app(), state, R"({"cmd": "quit"})"));
  EXPECT_FALSE(run_chrome_command(app(), state, R"({"cmd": "ready"})"));
  EXPECT_FALSE(run_chrome_command(app(), state, R"({"cmd": "download", "id": 1})"));
  EXPECT_FALSE(run_chrome_command(app(), state, R"({"cmd": "windowMin"})"));
  EXPECT_FALSE(run_chrome_command(app(), state, "not json"));
  EXPECT_FALSE(run_chrome_command(app(), state, R"({"cmd": "selectTab"})"));
}

}  // namespace
}  // namespace lumra::app::chrome
