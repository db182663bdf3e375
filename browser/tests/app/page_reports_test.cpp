// What pages report about themselves reaches the tab record through the
// App's page-message road, and from there the saved session and the tab
// strip; the process that renders a tab is re-read as loads commit.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/hub.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/crash.hpp"
#include "app_fixture.hpp"
#include "base/json_value.hpp"
#include "storage/session_file.hpp"

namespace lumra::app::test {
namespace {

// A 1 by 1 PNG, as the engine's icon reaches the core.
const std::string kIcon =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

class PageReports : public AppFixture {
 protected:
  void SetUp() override { AppFixture::SetUp(); }

  // A message posted by the page of `view` (as the page-state probe or the
  // heap probe would), carried to the App as the running program carries it.
  void page_says(std::uint64_t view, const nlohmann::json& body, bool pane = false) {
    Tab& tab = *find_tab(app(), view);
    const auto& webview = pane ? tab.right_pane->webview : tab.webview;
    ASSERT_TRUE(views().fire_page_message(webview->id(), body.dump(), tab.url, true));
    handle_app_event(app(), next_page_message());
  }

  // The engine's icon of the page of `view`, carried to the App as the
  // running program carries it.
  void engine_icon(std::uint64_t view, const std::string& icon, bool pane = false) {
    Tab& tab = *find_tab(app(), view);
    const auto& webview = pane ? tab.right_pane->webview : tab.webview;
    views().fire_icon(webview->id(), icon);
    run_posted();
  }

  void run_posted() {
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
  }

  nlohmann::json tab_in_last_push(std::uint64_t id) {
    const auto& scripts = ui_record().scripts;
    static const std::string head = "window.render && window.render(";
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      if (!it->source.starts_with(head)) continue;
      auto vm = json::parse_value(it->source.substr(head.size(), it->source.size() - head.size() - 2));
      EXPECT_TRUE(vm.has_value());
      if (!vm) return {};
      for (const auto& t : (*vm)["tabs"])
        if (t["id"] == id) return t;
    }
    ADD_FAILURE() << "no push shows tab " << id;
    return {};
  }
};

TEST_F(PageReports, PageStateReportsFillTheTabAndTheSavedSession) {
  make_app({.profile_id = "reports"});
  const auto view = open_tab("https://r.test/article");
  page_says(view, {{"tw", "msstate"}, {"media", true}, {"form", true}, {"typing", false}, {"pip", true},
                   {"streams", 100}, {"x", 0}, {"y", 730.5}});
  engine_icon(view, kIcon);
  Tab& tab = *find_tab(app(), view);
  EXPECT_TRUE(tab.media_playing);
  EXPECT_TRUE(tab.form_dirty);
  EXPECT_FALSE(tab.typing);
  EXPECT_TRUE(tab.pip);
  EXPECT_EQ(tab.capture_streams, 32u);
  EXPECT_EQ(tab.scroll_y, 730.5);
  EXPECT_EQ(tab.favicon, kIcon);

  // A report of 0, 0 (a page going away) keeps the position; an icon that
  // is an address (the UI would fetch it) or no image, and wrongly typed
  // members change nothing but the flags. A page's report names no icon.
  page_says(view, {{"tw", "msstate"}, {"media", "yes"}, {"streams", -3}, {"x", 0}, {"y", 0},
                   {"icon", "data:image/png;base64,AAAA"}});
  for (const std::string& refused : std::vector<std::string>{"https://r.test/favicon.ico",
                                                              "data:image/svg+xml;base64,PHN2Zz4=",
                                                              "data:image/png;base64,AA\"><script>",
                                                              "data:image/png;base64," + std::string(20000, 'A')})
    engine_icon(view, refused);
  EXPECT_FALSE(tab.media_playing);
  EXPECT_EQ(tab.capture_streams, 0u);
  EXPECT_EQ(tab.scroll_y, 730.5);
  EXPECT_EQ(tab.favicon, kIcon);

  page_says(view, {{"tw", "heap"}, {"mb", 41.25}});
  EXPECT_EQ(tab.heap_mb, 41.25);
  chrome::sync_chrome_ui(app());
  const auto shown = tab_in_last_push(view);
  EXPECT_EQ(shown["favicon"], kIcon);
  EXPECT_EQ(shown["scrollY"], 731);
  EXPECT_EQ(shown["heap"], 41.3);

  // The next tab change saves the session with the fresh position and icon.
  (void)tabs::new_tab_full(app(), std::string("https://other.test/"), true, false, false, false);
  auto saved = storage::read_session_file(storage::profile_dir("reports"), "reports");
  ASSERT_TRUE(saved.has_value());
  ASSERT_GE(saved->tabs.size(), 1u);
  EXPECT_EQ(saved->tabs[0].url, "https://r.test/article");
  EXPECT_EQ(saved->tabs[0].scroll_y, 730.5);
  EXPECT_EQ(saved->tabs[0].favicon, kIcon);

  // A page without an icon: the last page's icon goes.
  engine_icon(view, "");
  EXPECT_EQ(find_tab(app(), view)->favicon, "");
}

// The engine reads the icon once the page has loaded and the tab strip was
// drawn: the icon is drawn when it arrives, and one that changes nothing
// draws nothing.
TEST_F(PageReports, AnIconReadAfterTheLoadIsDrawnWhenItArrives) {
  make_app();
  const auto view = open_tab("https://late.test/");
  chrome::sync_chrome_ui(app());
  EXPECT_EQ(tab_in_last_push(view)["favicon"], "");

  engine_icon(view, kIcon);
  EXPECT_EQ(tab_in_last_push(view)["favicon"], kIcon);
  const std::size_t drawn = ui_record().scripts.size();
  engine_icon(view, kIcon);
  EXPECT_EQ(ui_record().scripts.size(), drawn);

  // The page beside it in a split has an icon of its own: not the tab's.
  commands::handle_chrome_command(app(), nlohmann::json{{"cmd", "splitOpen"}, {"id", view},
                                                        {"url", "https://right.test/"}}.dump());
  ASSERT_TRUE(find_tab(app(), view)->right_pane);
  engine_icon(view, "", true);
  EXPECT_EQ(find_tab(app(), view)->favicon, kIcon);
}

TEST_F(PageReports, ARestoredSleepingTabShowsItsSavedIcon) {
  storage::Store store = storage::default_store();
  store.settings.restore_session = true;
  store.session = {storage::SessionTab{.url = "https://a.test/", .title = "A", .favicon = kIcon},
                   storage::SessionTab{.url = "https://b.test/", .title = "B", .favicon = kIcon}};
  store.session_active = 1;
  make_app({.profile_id = "restored", .store = std::move(store)});
  ASSERT_TRUE(session::restore_session_at_start(app()));
  ASSERT_EQ(app().tabs.list.size(), 2u);
  const Tab& sleeping = app().tabs.list[0];
  ASSERT_FALSE(sleeping.webview);
  chrome::sync_chrome_ui(app());
  const auto shown = tab_in_last_push(sleeping.id);
  EXPECT_EQ(shown["sleeping"], true);
  EXPECT_EQ(shown["favicon"], kIcon);
}

// A page whose process was ended keeps saying so in its tab: the engine
// empties the title afterwards, and only a new load gives it another.
TEST_F(PageReports, AnEndedPageKeepsItsNoticeUntilItLoadsAgain) {
  make_app();
  const auto view = open_tab("https://p.test/");
  auto& record = tab_record(view);
  record.process_id = 4242;
  views().fire_load(record.id, platform::LoadStage::started, "https://p.test/");
  views().fire_title(record.id, "Страница");
  run_posted();
  ASSERT_EQ(find_tab(app(), view)->webview_pid, 4242u);
  // The engine forgets the process with it.
  record.process_id.reset();
  views().fire_process_failed(record.id, platform::ProcessFailure::terminated);
  views().fire_title(record.id, "");
  run_posted();
  EXPECT_EQ(find_tab(app(), view)->title, tabs::kPageUnavailableTitle);
  chrome::sync_chrome_ui(app());
  EXPECT_EQ(tab_in_last_push(view)["title"], tabs::kPageUnavailableTitle);
  EXPECT_EQ(tab_in_last_push(view)["pid"], 0) << "no process is left to end";

  views().fire_load(record.id, platform::LoadStage::started, "https://p.test/");  // the user's reload
  views().fire_title(record.id, "");
  run_posted();
  EXPECT_EQ(find_tab(app(), view)->title, "") << "a page that loads again shows its own title, even none";
}

TEST_F(PageReports, TheRenderingProcessIsReadAgainWhenALoadCommits) {
  make_app();
  const auto view = open_tab("https://p.test/");
  auto& record = tab_record(view);
  record.process_id = 4242;  // the engine learns it after the view was made
  views().fire_load(record.id, platform::LoadStage::started, "https://p.test/");
  run_posted();
  EXPECT_EQ(find_tab(app(), view)->webview_pid, 4242u);

  // The web process dies; the reload runs in a new one.
  views().fire_process_failed(record.id, platform::ProcessFailure::crashed);
  run_posted();
  record.process_id = 5151;
  views().fire_load(record.id, platform::LoadStage::started, "https://p.test/");
  views().fire_load(record.id, platform::LoadStage::finished, "https://p.test/");
  run_posted();
  EXPECT_EQ(find_tab(app(), view)->webview_pid, 5151u);
  chrome::sync_chrome_ui(app());
  EXPECT_EQ(tab_in_last_push(view)["pid"], 5151);
}

}  // namespace
}  // namespace lumra::app::test
