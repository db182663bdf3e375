// The window, panel and overlay commands of the UI page, and the window's
// modes: fullscreen for the window and for a page, maximise, closing.
#include "app/window/window_modes.hpp"
#include "app/window_events.hpp"
#include "window_fixture.hpp"

namespace lumra::app::test {
namespace {

using nlohmann::json;

// These tests drive the window through the routes a user has, UI commands and page messages, and
// check what changed in the app's state and in the fake window. Every test calls start() first,
// which builds a fresh app with one open tab. The table tests call it again for each row, so no
// panel, download or window mode leaks from one row into the next. Expectations compare the app's
// own record with the window's answers or its call log, since the two can differ.
class WindowCommandsTest : public WindowFixture {
 protected:
  // The app must exist before a tab can be opened in it. A test that needs other settings changes
  // a store first and moves it in, as the app is built from it.
  void start(storage::Store store = storage::default_store()) {
    make_window_app(std::move(store));
    a = open_tab("https://a.test/");
  }
  bool quit_posted() {
    for (const auto& e : posted())
      if (std::holds_alternative<QuitRequested>(e)) return true;
    return false;
  }
  // The id of the tab start() opened; zero until then, and set anew by every start().
  std::uint64_t a = 0;
};

TEST_F(WindowCommandsTest, PanelsOpenCloseAndDoTheirSideEffects) {
  struct Row {
    const char* why;
    std::optional<std::string> open_before;
    json name;  // null: the member is missing
    std::optional<std::string> open_after;
  };
  const Row rows[] = {
      {"opens by name", std::nullopt, "history", "history"},
      {"the same name closes it", "history", "history", std::nullopt},
      {"another name replaces it", "history", "bookmarks", "bookmarks"},
      {"no name closes whatever is open", "history", nullptr, std::nullopt},
      {"the empty name too", "tabs", "", std::nullopt},
      {"any name is kept as it is", std::nullopt, "music", "music"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start();
    app().ui.open_panel = row.open_before;
    // The tab menu and the download bubble are both filled in beforehand; otherwise the checks
    // that they are gone would pass even if the command left them alone.
    app().tabs.layout.tab_menu = a;
    app().downloads.bubble = 7;
    json c{{"cmd", "panel"}};
    // A null name leaves the member out of the message, while "" is still sent as an empty string,
    // so the two closing rows test different input.
    if (!row.name.is_null()) c["name"] = row.name;
    const auto pushes = app().ui.pushes;
    command(c);
    EXPECT_EQ(app().ui.open_panel, row.open_after);
    EXPECT_FALSE(app().tabs.layout.tab_menu.has_value());
    EXPECT_FALSE(app().downloads.bubble.has_value());
    // Only growth is required, so a command may push more than once.
    EXPECT_GT(app().ui.pushes, pushes);
  }
}

TEST_F(WindowCommandsTest, OpeningDownloadsClearsTheNoticeAndOnlyNotNeededDropsRecoveryTabs) {
  start();
  // A non-empty status, so that its clearing can be seen.
  app().status = "Загрузка завершена";
  command({{"cmd", "panel"}, {"name", "downloads"}});
  EXPECT_EQ(app().status, "");

  app().ui.open_panel = "recovered";
  // One tab, non-zero numbers and a raised flag: each check after dismissRecovery then proves a
  // real reset.
  app().rescue = {{storage::SessionTab{.url = "https://kept.test/"}}, 1, 1, true};
  // Another panel hides the offer; it is no answer.
  command({{"cmd", "panel"}, {"name", "history"}});
  EXPECT_EQ(app().ui.open_panel, "history");
  EXPECT_EQ(app().rescue.tabs.size(), 1u);
  EXPECT_TRUE(app().rescue.unanswered);
  command({{"cmd", "dismissRecovery"}});
  EXPECT_TRUE(app().rescue.tabs.empty());
  EXPECT_EQ(app().rescue.active, 0u);
  EXPECT_FALSE(app().rescue.unanswered);
}

TEST_F(WindowCommandsTest, DevtoolsOpenForALiveTabAndAlwaysCloseThePanel) {
  start();
  app().ui.open_panel = "menu";
  command({{"cmd", "devtools"}});
  EXPECT_EQ(extras().inspected, std::vector<std::uint64_t>{view_id_of(a)});
  EXPECT_FALSE(app().ui.open_panel.has_value());

  // The tab stays in the list without a web view. The inspected list must keep its single entry
  // from the first call, yet the panel still closes.
  app().tabs.list.at(app().tabs.active).webview.reset();  // the tab sleeps
  app().ui.open_panel = "menu";
  command({{"cmd", "devtools"}});
  EXPECT_EQ(extras().inspected.size(), 1u);
  EXPECT_FALSE(app().ui.open_panel.has_value());
}

TEST_F(WindowCommandsTest, MaximiseFollowsTheWindowAndTheButtonShowsIt) {
  start();
  command({{"cmd", "windowMax"}});
  EXPECT_TRUE(window().maximized());
  EXPECT_TRUE(app().win.maximized);
  command({{"cmd", "windowMax"}});
  EXPECT_FALSE(window().maximized());
  EXPECT_FALSE(app().win.maximized);

  // Maximised from outside (the window manager): the next resize tells the UI.
  window().maximize();
  // Counted after the window was maximised directly, so the push found below comes from the resize
  // handler.
  const auto pushes = app().ui.pushes;
  on_window_resized(app());
  EXPECT_TRUE(app().win.maximized);
  EXPECT_GT(app().ui.pushes, pushes);

  command({{"cmd", "windowMin"}});
  EXPECT_EQ(window().calls().back(), "minimize");
}

TEST_F(WindowCommandsTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  struct Row {
    const char* why;
    bool close_warn;
    int tabs;
    const char* download_state;  // empty: none
    bool asks;
  };
  const Row rows[] = {
      {"one tab, nothing running", true, 1, "", false},
      {"two tabs", true, 2, "", true},
      {"a paused download", true, 1, "paused", true},
      {"a running download", true, 1, "progress", true},
      {"a finished download", true, 1, "done", false},
      {"the warning is off", false, 3, "progress", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    storage::Store store = storage::default_store();
    store.settings.close_warn = row.close_warn;
    start(std::move(store));
    // Starts at 1 because start() already opened a tab: for 3 tabs the loop adds two.
    for (int i = 1; i < row.tabs; ++i) open_tab("https://more.test/");
    // Tests the first character: "" begins with the terminating zero, so that row gets no
    // download.
    if (*row.download_state) {
      DlEntry d;
      d.id = 1;
      d.state = row.download_state;
      app().downloads.list.push_back(d);
    }
    (void)posted();
    command({{"cmd", "windowClose"}});
    EXPECT_EQ(app().ui.open_panel == "close", row.asks);
    // Asking and quitting exclude each other. With the warning off, three tabs and a running
    // download still quit at once and open no panel.
    EXPECT_EQ(quit_posted(), !row.asks);
  }
}

TEST_F(WindowCommandsTest, TheFullscreenStateMachine) {
  struct Step {
    const char* input;  // "f11", "page on", "page off", "escape"
    bool window_fullscreen;
    // Differs from window_fullscreen when a page alone went fullscreen: after "page on" the window
    // is fullscreen but the flag stays false. F11 then ends the page's fullscreen instead of
    // turning the window's on, giving false and false.
    bool shown_fullscreen;  // what the window itself is
    const char* status;     // empty: not checked
  };
  struct Row {
    const char* why;
    bool maximized_first;
    std::vector<Step> steps;
    // Tells apart endings the flags cannot: a window maximised beforehand must end with
    // "maximize", not "fullscreen 0". In the last row "fullscreen 1" shows that the page's leaving
    // did not take the window out.
    const char* last_call;  // the window's last call at the end
  };
  const Row rows[] = {
      {"F11 twice on a normal window",
       false,
       {{"f11", true, true, "Полный экран · F11 — выйти"}, {"f11", false, false, "Обычный режим окна"}},
       "fullscreen 0"},
      {"F11 twice on a maximised window comes back maximised",
       true,
       {{"f11", true, true, ""}, {"f11", false, false, ""}},
       "maximize"},
      {"Escape in a page leaves window fullscreen",
       false,
       {{"f11", true, true, ""}, {"escape", false, false, "Обычный режим окна"}},
       "fullscreen 0"},
      {"a page's fullscreen ended by F11",
       false,
       {{"page on", false, true, ""}, {"f11", false, false, "Полный экран видео закрыт"}},
       "fullscreen 0"},
      {"a page in window fullscreen leaves the window as it is",
       false,
       {{"f11", true, true, ""}, {"page on", true, true, ""}, {"page off", true, true, ""}},
       "fullscreen 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start();
    if (row.maximized_first) window().maximize();
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.input);
      // A std::string, so that == compares the text and not the pointers.
      const std::string input = step.input;
      if (input == "f11") page_message(a, {{"tw", "key"}, {"combo", "f11"}});
      if (input == "escape") page_message(a, {{"tw", "escape"}});
      if (input == "page on" || input == "page off")
        page_message(a, {{"tw", "fullscreen"}, {"on", input == "page on"}});
      EXPECT_EQ(app().tabs.layout.window_fullscreen, step.window_fullscreen);
      EXPECT_EQ(window().fullscreen(), step.shown_fullscreen);
      if (*step.status) {
        EXPECT_EQ(app().status, step.status);
      }
    }
    EXPECT_EQ(window().calls().back(), row.last_call);
  }
}

TEST_F(WindowCommandsTest, F11RevealsTheFullBarsButTheFullscreenSettingDoesNot) {
  storage::Store store = storage::default_store();
  store.settings.window_mode = "fullscreen";
  start(std::move(store));
  lumra::app::window::apply_window_mode(app());
  EXPECT_TRUE(app().tabs.layout.window_fullscreen);
  EXPECT_FALSE(app().tabs.layout.fullbar_open);
  // The setting has already made the window fullscreen, so the first command leaves that mode and
  // the second enters it again, this time by command, which opens the bars.
  command({{"cmd", "windowFull"}});
  command({{"cmd", "windowFull"}});
  EXPECT_TRUE(app().tabs.layout.fullbar_open);
}

}  // namespace
}  // namespace lumra::app::test
