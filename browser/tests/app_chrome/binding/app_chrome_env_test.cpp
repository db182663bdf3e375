// The dispatcher's rows bound to the App: they run on the App's own tab
// list, store and crash-recovery tabs, reached through the App's handler.
#include "app/chrome/binding/app_chrome_env.hpp"

#include "app/app_fixture.hpp"
#include "app/chrome/dispatch.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/tabs/tab_list.hpp"
#include "storage/profile_paths.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"

namespace lumra::app::chrome {
namespace {

// Messages go through the App's full handler, so a row passes whether the dispatcher or another
// part of the handler carries it out. Checks then read the App's own state.
class AppChromeEnvTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  void run(std::string_view message) { commands::handle_chrome_command(app(), message); }
  // A reference into the App, not a copy: each check sees what the last command left behind.
  tabs::TabsState& state() { return app().tabs; }
};

TEST_F(AppChromeEnvTest, TypedAddressesOpenAndTheSessionReachesTheProfile) {
  run(R"({"cmd": "newTab"})");
  ASSERT_EQ(state().list.size(), 1u);
  run(R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_EQ(views().record(state().list[0].webview->id()).loads.back(), "https://docs.test");
  run(R"({"cmd": "newTab", "url": "https://b.test/"})");
  // The file is read straight after the command, so opening a tab must write the session at once
  // and not on a later tick.
  const auto file = storage::read_session_file(storage::profile_dir(app().profile_id), app().profile_id);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->tabs.back().url, "https://b.test/");
}

// "Новая вкладка справа" from a tab's menu: the new tab stands right of
// that tab, never among the pinned ones; without a neighbour, at the end.
TEST_F(AppChromeEnvTest, ANewTabAskedForBesideATabStandsRightOfIt) {
  for (const char* url : {"https://p.test/", "https://a.test/", "https://b.test/", "https://c.test/"})
    run(std::string(R"({"cmd": "newTab", "url": ")") + url + "\"}");
  // The first tab is already leftmost, so pinning it leaves the order p, a, b, c and the indexes
  // read below stay valid.
  run(R"({"cmd": "pinTab", "id": )" + std::to_string(state().list[0].id) + "}");
  const auto urls = [&] {
    std::vector<std::string> out;
    for (const auto& t : state().list) out.push_back(t.url);
    return out;
  };
  // Ids are kept rather than indexes, because each case inserts a tab and shifts the ones behind
  // it.
  const std::uint64_t pinned = state().list[0].id, a = state().list[1].id;
  // The cases build on each other. Four tabs stand at first; "after a" (index 1) gives 2, "after
  // the pinned tab" (index 0) gives 1, and with six tabs open the next one lands at 6. An unknown
  // id counts as no neighbour, so the last lands at 7.
  struct Case {
    std::string command;
    std::size_t at;  // where the new page stands
  } cases[] = {
      {R"({"cmd": "newTab", "after": )" + std::to_string(a) + "}", 2},
      {R"({"cmd": "newTab", "after": )" + std::to_string(pinned) + "}", 1},
      {R"({"cmd": "newTab"})", 6},
      {R"({"cmd": "newTab", "after": 999999})", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The id the coming tab will get, read before the command, finds that tab wherever it was
    // inserted.
    const std::uint64_t next = state().next_tab_id;
    run(c.command);
    ASSERT_TRUE(tabs::index_of(state(), next));
    EXPECT_EQ(*tabs::index_of(state(), next), c.at) << ::testing::PrintToString(urls());
    // The new tab is also the active one, even when it was put in the middle.
    EXPECT_EQ(state().list[state().active].id, next);
  }
}

TEST_F(AppChromeEnvTest, RestoreSessionTakesTheAppsCrashTabs) {
  run(R"({"cmd": "newTab"})");
  // Two saved tabs with index 1 active, still unanswered. The blank tab opened above is replaced,
  // which is why two tabs remain and not three.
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
  // The record names the active tab's view, so a navigation in that tab has to drop it.
  app().bridge.warning = state::WarningRecord{.view_id = state().list[0].id, .nonce = "n", .host = "bad.test"};
  run(R"({"cmd": "navigate", "text": "docs.test"})");
  EXPECT_FALSE(app().bridge.warning);
}

TEST_F(AppChromeEnvTest, OtherCommandsLeaveTheCrashTabsInPlace) {
  app().rescue.tabs = {{.url = "https://a.test/"}};
  // Closing with no tab open and text that is not JSON are both harmless to the waiting list.
  run(R"({"cmd": "closeTab"})");
  run("not json");
  EXPECT_EQ(app().rescue.tabs.size(), 1u);
}

TEST_F(AppChromeEnvTest, OnlyTheTabRowsAreTheDispatchers) {
  // The parse result is used without a check, so each message here must be a valid command; a
  // dropped one would leave nothing to read.
  const auto row = [](std::string_view message) { return is_dispatcher_row(*parse_chrome_command(message)); };
  EXPECT_TRUE(row(R"({"cmd": "newTab"})"));
  EXPECT_TRUE(row(R"({"cmd": "groupCollapse", "name": "x"})"));
  EXPECT_TRUE(row(R"({"cmd": "quit"})"));
  EXPECT_FALSE(row(R"({"cmd": "ready"})"));
  EXPECT_FALSE(row(R"({"cmd": "download", "id": 1})"));
  EXPECT_FALSE(row(R"({"cmd": "windowMin"})"));
  // Bookmark rows are not claimed by this test, yet they still reach the store through the App's
  // handler, as the next test shows.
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
  // The store is read back from disk to show that the reset was saved too.
  const auto saved = storage::read_store_file(storage::profile_dir("default") / "store.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "dark");
}

}  // namespace
}  // namespace lumra::app::chrome
