// The bookmark and settings rows through the dispatcher bound to the App,
// on the dispatcher's own tab list.
#include "app/app_fixture.hpp"
#include "app/chrome/binding/app_chrome_env.hpp"
#include "platform/view_extras/fake_view_extras.hpp"
#include "storage/store.hpp"

namespace lumra::app::chrome {
namespace {

// Runs messages against a tab list held by the fixture, separate from the App's own, while the
// store and settings are the App's. SetUp installs the fake view extras before make_app() and
// keeps the earlier ones to put back.
class DispatcherRows : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    previous = platform::install_view_extras(std::make_unique<platform::fake::FakeViewExtras>());
    make_app();
  }
  void TearDown() override {
    // Tabs and retired views are dropped while the fake extras are still installed; only then do
    // the previous ones return.
    state.list.clear();
    state.retired_webviews.clear();
    (void)platform::install_view_extras(std::move(previous));
  }
  // The result tells whether the message was handled here; false leaves it to another handler.
  bool run(std::string_view message) { return run_chrome_command(app(), state, message); }

  tabs::TabsState state;
  std::unique_ptr<platform::ViewExtras> previous;
};

TEST_F(DispatcherRows, TheStarMarksTheDispatchersActiveTab) {
  ASSERT_TRUE(run(R"({"cmd": "newTab", "url": "https://a.test/"})"));
  ASSERT_TRUE(run(R"({"cmd": "bookmark"})"));
  ASSERT_EQ(app().store.bookmarks.size(), 1u);
  EXPECT_EQ(app().store.bookmarks[0].url, "https://a.test/");
  ASSERT_TRUE(run(R"({"cmd": "delBookmark", "url": "https://a.test/"})"));
  EXPECT_TRUE(app().store.bookmarks.empty());
}

TEST_F(DispatcherRows, SettingsCommandsRunOnTheApp) {
  EXPECT_TRUE(run(R"({"cmd": "set", "key": "theme", "value": "amoled"})"));
  EXPECT_EQ(app().store.settings.theme, "amoled");
  // Read first, so the check holds whatever the default is.
  const bool glow = app().store.settings.glow;
  EXPECT_TRUE(run(R"({"cmd": "toggle", "name": "glow"})"));
  EXPECT_EQ(app().store.settings.glow, !glow);
  EXPECT_TRUE(run(R"({"cmd": "resetSection", "section": "look"})"));
  EXPECT_EQ(app().store.settings.theme, "dark");
  // Reading the file back shows that the reset reached the disk, not just the store in memory.
  const auto saved = storage::read_store_file(storage::profile_dir("default") / "store.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "dark");
  // The looks are not built here and stay with the App's handler.
  EXPECT_FALSE(run(R"({"cmd": "themeReset"})"));
}

}  // namespace
}  // namespace lumra::app::chrome
