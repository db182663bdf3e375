/*
 * Sends events into handle_app_event and checks what they change in the App, in the calls made on
 * the fake views and in the scripts pushed to the UI. An event is either written by hand and
 * handled directly, or fired at a fake view, which queues it until posted() takes it out and the
 * test handles it. Nothing runs by itself: the clock moves only when a test advances it, and
 * delayed work happens in housekeeping_pass. The download tests build on the same fixture and
 * follow one download through its states.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/housekeeping.hpp"
#include "app/hub.hpp"
#include "app/protection/site_protection.hpp"
#include "app/state/view_model.hpp"
#include "app_fixture.hpp"

namespace lumra::app::test {
namespace {

using platform::LoadStage;

class HubTest : public AppFixture {
 protected:
  // The base set-up has to come first, as make_app builds on what it prepares. Each test then
  // starts with a default App that already has its UI view.
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  // A whole page load as the engine reports it, the start and then the end. The third field of
  // PageLoad tells a finished load from a started one, the fourth the right pane from the tab
  // itself.
  void load(std::uint64_t view, const std::string& url) {
    handle_app_event(app(), PageLoad{url, view, false, false});
    handle_app_event(app(), PageLoad{url, view, true, false});
  }
  // The view must belong to an open tab, because a null result would be dereferenced. The tab is
  // looked up anew on each call, so no reference is held across an event that may change the list.
  Tab& tab(std::uint64_t view) { return *find_tab(app(), view); }
};

TEST_F(HubTest, AFinishedLoadUpdatesTheTabAndRecordsTheVisitThenATitleRenamesIt) {
  const auto view = open_tab("https://a.test/");
  load(view, "https://a.test/page");
  EXPECT_EQ(tab(view).url, "https://a.test/page");
  EXPECT_FALSE(tab(view).loading);
  EXPECT_FALSE(tab(view).internal);
  ASSERT_FALSE(app().store.history.empty());
  EXPECT_EQ(app().store.history.back().url, "https://a.test/page");

  // The title comes after the visit has been recorded, so the handler has to rename the newest
  // history entry along with the tab. Otherwise the history would keep the entry without its real
  // title.
  handle_app_event(app(), TitleChanged{"Страница А", view, false});
  EXPECT_EQ(tab(view).title, "Страница А");
  EXPECT_EQ(app().store.history.back().title, "Страница А");
}

TEST_F(HubTest, APrivateTabRecordsNoHistoryButKeepsItsBackForwardList) {
  const auto view = open_tab("https://p.test/", true);
  const auto before = app().store.history.size();
  load(view, "https://p.test/x");
  EXPECT_EQ(app().store.history.size(), before);
  // Only reported loads enter this list. The address the tab was opened with had no load event, so
  // it is missing and the single entry is the page loaded above.
  EXPECT_EQ(tab(view).nav_history, std::vector<std::string>{"https://p.test/x"});
}

TEST_F(HubTest, BackForwardListMovesOnRevisitsCutsOnNewVisitsAndKeepsFifty) {
  const auto view = open_tab("https://n.test/");
  for (const char* url : {"https://n.test/a", "https://n.test/b", "https://n.test/c"}) load(view, url);
  // After a, b and c the position is 2. Loading b again finds it in the list and only moves the
  // position to 1, as the engine's Back would. Loading d from there cuts off c and adds d behind
  // b.
  load(view, "https://n.test/b");
  EXPECT_EQ(tab(view).nav_history.size(), 3u);
  EXPECT_EQ(tab(view).nav_pos, 1u);
  load(view, "https://n.test/d");
  EXPECT_EQ(tab(view).nav_history,
            (std::vector<std::string>{"https://n.test/a", "https://n.test/b", "https://n.test/d"}));
  // Three entries and 60 new ones make 63, so with a limit of 50 the oldest 13 are dropped and p10
  // becomes the first. The position has to move along with the cut and ends on the last entry, 49.
  for (int i = 0; i < 60; ++i) load(view, "https://n.test/p" + std::to_string(i));
  EXPECT_EQ(tab(view).nav_history.size(), kNavLimit);
  EXPECT_EQ(tab(view).nav_history.back(), "https://n.test/p59");
  EXPECT_EQ(tab(view).nav_pos, kNavLimit - 1);
}

// Blank loads keep the address; every other committed page, whatever
// page of ours the tab showed before, becomes the tab's address.
TEST_F(HubTest, BlankLoadsKeepTheAddressAndEveryOtherPageBecomesIt) {
  const auto view = open_tab("https://b.test/");
  // The blank load is finished like any other, yet it must not replace the address the user asked
  // for.
  load(view, "about:blank");
  EXPECT_EQ(tab(view).url, "https://b.test/");
  for (const char* own : {"lumra://userscript", "lumra://userscript-installed", "lumra://newtab"}) {
    load(view, own);
    EXPECT_EQ(tab(view).url, own);
    EXPECT_TRUE(tab(view).internal);
    // A normal site is loaded after each of the browser's own pages, because the internal mark has
    // to be cleared again and must not hold back the new address.
    load(view, "https://site.test/");
    EXPECT_EQ(tab(view).url, "https://site.test/") << "after " << own;
    EXPECT_FALSE(tab(view).internal);
  }
}

// Back to a results page makes the tab a results tab again; an address
// that only looks like one does not.
TEST_F(HubTest, ComingBackToAResultsPageRestoresItsQuery) {
  const auto view = open_tab("https://b.test/");
  // In the query "+" stands for a space and %2B for a real plus, so "a+b%2Bc" reads as "a b+c".
  load(view, "lumra://search?q=a+b%2Bc");
  EXPECT_EQ(tab(view).search_query, "a b+c");
  load(view, "https://site.test/");
  EXPECT_FALSE(tab(view).search_query);
  // A space written as %20 is not the form the browser's own results addresses use, so this one is
  // taken for an ordinary address and no query is set.
  load(view, "lumra://search?q=a%20b");
  EXPECT_FALSE(tab(view).search_query);
}

TEST_F(HubTest, TheFirstFinishedLoadIsTracedOnce) {
  const auto view = open_tab("https://t.test/");
  EXPECT_FALSE(app().first_load_traced);
  load(view, "https://t.test/");
  EXPECT_TRUE(app().first_load_traced);
}

TEST_F(HubTest, ASaveOfferSurvivesOnlyLoadsOfItsOwnTabAndOrigin) {
  const auto view = open_tab("https://s.test/login");
  app().passwords.save_prompt = SavePrompt{view, "https://s.test", app().now()};
  // Only the start of a load is sent, so the decision is made there and not at the end. Host names
  // ignore case, so "S.test" is still the origin of the offer, while other.test drops it.
  handle_app_event(app(), PageLoad{"https://S.test/next", view, false, false});
  EXPECT_TRUE(app().passwords.save_prompt.has_value());
  handle_app_event(app(), PageLoad{"https://other.test/", view, false, false});
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
}

TEST_F(HubTest, UiMessagesReachTheDispatcherAndReadyIsRecorded) {
  // The UI page's web view turns what its document posts into ChromeIpc.
  ASSERT_TRUE(views().fire_navigation_starting(app().chrome->id(), "lumra://ui/"));
  (void)posted();
  ASSERT_TRUE(views().fire_page_message(app().chrome->id(), R"({"cmd":"ready"})", "lumra://ui/"));
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<ChromeIpc>(events[0]));
  handle_app_event(app(), std::move(events[0]));
  EXPECT_TRUE(app().ui.ready);
  const auto& scripts = ui_record().scripts;
  ASSERT_FALSE(scripts.empty());
  EXPECT_TRUE(scripts.back().source.starts_with("window.render && window.render({"));
}

// The UI page's process dies: its document comes back in a new one, its
// commands are taken again once it loaded, and its "ready" brings every list
// back. A second death within a minute waits until that minute is over.
TEST_F(HubTest, TheUiPageComesBackAfterItsProcessDies) {
  const std::uint64_t ui = app().chrome->id();
  // Posts the UI document's "ready" and handles every event that follows from it. The view must
  // have accepted a navigation first, or the message is refused and the assertion stops the
  // helper.
  const auto ready = [&] {
    ASSERT_TRUE(views().fire_page_message(ui, R"({"cmd":"ready"})", "lumra://ui/"));
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
  };
  // The failure is only queued by the fake view. The App learns of it when the events are handled,
  // so both steps belong together.
  const auto die = [&] {
    views().fire_process_failed(ui, platform::ProcessFailure::crashed);
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
  };
  ASSERT_TRUE(views().fire_navigation_starting(ui, "lumra://ui/"));
  ready();
  const std::size_t loads = ui_record().loads.size();

  die();
  EXPECT_FALSE(app().ui.ready);
  // The first reload is asked for while the failure is being handled, with no housekeeping pass
  // needed. The delayed one further down does need such a pass.
  ASSERT_EQ(ui_record().loads.size(), loads + 1) << "the document is loaded again at once";
  EXPECT_EQ(ui_record().loads.back(), "lumra://ui/");
  // Its load passes the view's lock like the first one; a message of the
  // dead document's address before it is refused.
  EXPECT_FALSE(views().fire_page_message(ui, R"({"cmd":"ready"})", "lumra://ui/"));
  ASSERT_TRUE(views().fire_navigation_starting(ui, "lumra://ui/"));
  ready();
  EXPECT_TRUE(app().ui.ready);
  const auto& last = ui_record().scripts.back().source;
  EXPECT_NE(last.find("\"bookmarks\":"), std::string::npos) << "the whole state, lists included";
  EXPECT_NE(last.find("\"history\":"), std::string::npos);

  // The first death is the zero point and the second comes at 20 seconds. Passes at 20 and 59
  // seconds must not load anything, the one at 60 does. The minute runs from the first death:
  // counted from the second, the reload would come only at 80.
  clock.advance(std::chrono::seconds(20));
  die();
  housekeeping_pass(app());
  EXPECT_EQ(ui_record().loads.size(), loads + 1) << "a second failure within a minute waits";
  clock.advance(std::chrono::seconds(39));
  housekeeping_pass(app());
  EXPECT_EQ(ui_record().loads.size(), loads + 1);
  clock.advance(std::chrono::seconds(1));
  housekeeping_pass(app());
  EXPECT_EQ(ui_record().loads.size(), loads + 2) << "a minute after the previous failure it loads again";
  ASSERT_TRUE(views().fire_navigation_starting(ui, "lumra://ui/"));
  ready();
  EXPECT_TRUE(app().ui.ready);
}

TEST_F(HubTest, TheQuitCommandPostsQuitRequested) {
  handle_app_event(app(), ChromeIpc{R"({"cmd":"quit"})"});
  // The command does not end anything inside the handler. It queues an event, and the loop that
  // takes it out does the quitting.
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<QuitRequested>(events[0]));
}

TEST_F(HubTest, SearchResultsForAQueryNoLongerAwaitedChangeNothing) {
  const auto view = open_tab("https://q.test/");
  tab(view).search_query = "new";
  // The number of pushes is remembered because late results must not even cause a redraw. The old
  // query no longer equals the tab's search_query, so its results are dropped. The results for
  // "new" match and are loaded under the address of the results page.
  const auto pushes = app().ui.pushes;
  handle_app_event(app(), SearchResults{"old", "<p>old</p>", view});
  EXPECT_EQ(app().ui.pushes, pushes);
  handle_app_event(app(), SearchResults{"new", "<p>new</p>", view});
  EXPECT_TRUE(tab(view).internal);
  EXPECT_EQ(tab_record(view).loads.back(), "lumra://search?q=new");
}

TEST_F(HubTest, OpenPopupAndOpenUrlOpenTabsButBlankAddressesDoNot) {
  const auto before = app().tabs.list.size();
  // The address is trimmed and compared without regard to case, so this is about:blank. The next
  // one is empty once trimmed. Neither opens a tab.
  handle_app_event(app(), OpenPopup{"  ABOUT:BLANK ", false, false});
  handle_app_event(app(), OpenUrl{"   "});
  EXPECT_EQ(app().tabs.list.size(), before);
  handle_app_event(app(), OpenUrl{" https://o.test/ "});
  handle_app_event(app(), OpenPopup{"https://p.test/", false, true});
  ASSERT_EQ(app().tabs.list.size(), before + 2);
  // The count from before is also the index of the first new tab, as new tabs are added at the end
  // here. The popup follows it, takes over its private flag and becomes the active tab.
  EXPECT_EQ(app().tabs.list[before].url, "https://o.test/");
  EXPECT_TRUE(app().tabs.list[before + 1].is_private);
  EXPECT_EQ(app().tabs.active, before + 1);
}

TEST_F(HubTest, ACrashedRendererIsReloadedOtherFailuresGiveAnErrorTitle) {
  const auto view = open_tab("https://c.test/");
  // Code 1 makes the App reload the view by itself, so the tab counts as loading again. Code 6
  // further down leaves that to the user: the tab gets an error title, and the status text names
  // the code and asks for a reload.
  handle_app_event(app(), WebviewCrashed{view, 1, false, false, "https://c.test/"});
  EXPECT_TRUE(tab(view).loading);
  EXPECT_EQ(tab_record(view).calls.back(), "reload");
  EXPECT_EQ(app().status, "Процесс страницы упал — перезагружаю вкладку.");
  handle_app_event(app(), WebviewCrashed{view, 6, false, false, "https://c.test/"});
  EXPECT_EQ(tab(view).title, "Страница недоступна");
  EXPECT_EQ(app().status, "Процесс страницы завершился (код 6). Перезагрузи вкладку.");
}

TEST_F(HubTest, AnUnsafeSiteShowsTheWarningPageWithItsTextsEscaped) {
  const auto view = open_tab("https://u.test/");
  handle_app_event(app(), UnsafeSite{"https://u.test/</script>", std::vector<std::string>{"<b>фишинг</b>"}, view, false});
  EXPECT_EQ(tab(view).title, "Опасный сайт");
  // The App remembers which view shows the warning page. The handling of address changes relies on
  // this record, as the last step of the test on moves within a document shows.
  ASSERT_TRUE(app().protection.unsafe_page_view.has_value());
  EXPECT_EQ(app().protection.unsafe_page_view->view_id, view);
  EXPECT_EQ(tab_record(view).loads.back(), "lumra://danger/");
}

TEST_F(HubTest, ANavigationTheFilterRefusedShowsThePageThatSaysSo) {
  const auto view = open_tab("https://u.test/");
  handle_app_event(app(), BlockedPage{"https://ads.test/<x>", view, false});
  EXPECT_EQ(tab(view).title, "Страница заблокирована");
  EXPECT_EQ(tab(view).url, "https://ads.test/<x>");
  EXPECT_FALSE(tab(view).loading);
  // In place of the refused page, under its address: Reload asks again.
  EXPECT_EQ(tab_record(view).loads.back(), "https://ads.test/<x>");
  const auto& calls = tab_record(view).calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "in place of https://ads.test/<x>"), calls.end());
  // The fake view records only the address and the calls, so the page's text is checked on a page
  // built here directly. The host is cut out of the address for the message, and the address
  // itself appears with "<x>" turned into "&lt;x&gt;".
  const std::string page = protection::build_blocked_page("https://ads.test/<x>", false);
  EXPECT_NE(page.find("сайт ads.test есть в списке блокировки"), std::string::npos);
  EXPECT_NE(page.find("в панели «Блокировка рекламы»"), std::string::npos);
  EXPECT_NE(page.find("https://ads.test/&lt;x&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<x>"), std::string::npos);
}

TEST_F(HubTest, NavigateViewNavigatesTheTab) {
  const auto view = open_tab("https://v.test/?utm_source=x");
  handle_app_event(app(), NavigateView{"https://v.test/", view, false});
  const auto& calls = tab_record(view).calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate https://v.test/"), calls.end());
  // The tab counts as loading as soon as the navigation is asked for, before the engine reports
  // any start.
  EXPECT_TRUE(tab(view).loading);
}

TEST_F(HubTest, StatusTextBecomesTheToast) {
  const auto view = open_tab("https://st.test/");
  handle_app_event(app(), StatusText{"Скриншот", "сохранён", view});
  // The two texts are joined with a colon and a space. The same event also sends a toast script
  // into the page's own view, which is why the tab's record is checked and not the UI's.
  EXPECT_EQ(app().status, "Скриншот: сохранён");
  EXPECT_TRUE(tab_record(view).scripts.back().source.find("__lumra_toast") != std::string::npos);
}

TEST_F(HubTest, FreezeResultsSetTheTabState) {
  const auto view = open_tab("https://f.test/");
  tab(view).freeze_pending = true;
  // A refusal also ends the waiting state. If the flag stayed set, the tab would look as if an
  // answer were still to come. The note tells the user why the tab was not frozen.
  handle_app_event(app(), FreezeResult{view, false});
  EXPECT_FALSE(tab(view).freeze_pending);
  EXPECT_EQ(tab(view).freeze_note, "движок не разрешил заморозку");
}

TEST_F(HubTest, PaneLoadsKeepThePanesOwnAddressAndList) {
  const auto view = open_tab("https://m.test/");
  tab(view).right_pane = RightPane{};
  tab(view).right_pane->settling = true;
  handle_app_event(app(), PageLoad{"https://r.test/1", view, false, true});
  EXPECT_TRUE(tab(view).right_pane->loading);
  handle_app_event(app(), PageLoad{"https://r.test/1", view, true, true});
  // The end of the load is reported twice on purpose. The second report names the address the pane
  // already stands on, so the pane's list must still hold one entry.
  handle_app_event(app(), PageLoad{"https://r.test/1", view, true, true});
  EXPECT_FALSE(tab(view).right_pane->settling);
  EXPECT_EQ(tab(view).right_pane->url, "https://r.test/1");
  EXPECT_EQ(tab(view).right_pane->nav_history, std::vector<std::string>{"https://r.test/1"});
  EXPECT_EQ(tab(view).url, "https://m.test/");  // the tab itself is untouched
  handle_app_event(app(), TitleChanged{"Правая", view, true});
  EXPECT_EQ(tab(view).right_pane->title, "Правая");
}

// pushState, a #fragment and Back within one document load nothing: the
// view's address change alone moves the tab, its star and its list, and
// the pane's the same; a blank or warning address never becomes the tab's.
TEST_F(HubTest, AMoveWithinTheDocumentMovesTheTabAndThePane) {
  const auto view = open_tab("https://s.test/");
  load(view, "https://s.test/a");
  // A bookmark on the #fragment address lets the test see the star follow the move, since the
  // match is made on the full address.
  app().store.bookmarks.push_back({"https://s.test/a#two", "Два"});
  // The fake view is addressed by the engine's own id, read from the tab, while events written by
  // hand carry the value open_tab returned.
  const std::uint64_t engine_view = tab(view).webview->id();
  // The list starts with /a at position 0. The first two moves add entries at 1 and 2, and the
  // third finds #two again and goes back to 1 without cutting anything. The last three are
  // ignored, so three entries remain at the end.
  struct Step {
    const char* url;
    const char* tab_url;
    std::size_t pos;
  } steps[] = {
      {"https://s.test/a#two", "https://s.test/a#two", 1},
      {"https://s.test/pushed?x=1", "https://s.test/pushed?x=1", 2},
      {"https://s.test/a#two", "https://s.test/a#two", 1},  // Back
      {"about:blank", "https://s.test/a#two", 1},
      // Another origin is the view back at what it showed before a refused
      // load (the warning page names the refused address): not followed.
      {"lumra://newtab", "https://s.test/a#two", 1},
      {"https://other.test/a#two", "https://s.test/a#two", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.url);
    views().fire_url_changed(engine_view, step.url);
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
    EXPECT_EQ(tab(view).url, step.tab_url);
    EXPECT_EQ(tab(view).nav_pos, step.pos);
  }
  EXPECT_EQ(tab(view).nav_history.size(), 3u);
  // The state for the UI is built afresh, to show that the address and the star both follow from
  // the tab after a move that loaded no page.
  const auto vm = state::build_ui_state(app(), app().bridge, {});
  EXPECT_EQ(vm["url"], "https://s.test/a#two");
  EXPECT_EQ(vm["bookmarked"], true);

  tab(view).right_pane = RightPane{};
  tab(view).right_pane->url = "https://r.test/";
  handle_app_event(app(), UrlChanged{"https://r.test/#end", view, true});
  EXPECT_EQ(tab(view).right_pane->url, "https://r.test/#end");
  EXPECT_EQ(tab(view).url, "https://s.test/a#two");

  // The warning page stands under a refused address of the same site: the
  // view going back to the page before is no step of the tab.
  tab(view).url = "https://lumra@s.test/a";
  app().protection.unsafe_page_view = UnsafePageView{view, false};
  handle_app_event(app(), UrlChanged{"https://s.test/a", view, false});
  EXPECT_EQ(tab(view).url, "https://lumra@s.test/a");
}

TEST_F(HubTest, ALoadStartDropsThePagesUserscriptMenu) {
  const auto view = open_tab("https://g.test/");
  tab(view).right_pane = RightPane{};
  tab(view).right_pane->url = "https://g2.test/";
  auto& menus = app().scripts.gm_menus;
  // The commands are kept under the view together with a flag for the pane. Both halves of a split
  // tab share one view value, so without the flag a load in one half would also wipe the commands
  // of the other.
  menus[{view, false}] = {{"s", "m1", "Настройки скрипта"}};
  menus[{view, true}] = {{"s", "m1", "В правой половине"}};
  // The pane's new document takes only the pane's commands.
  handle_app_event(app(), PageLoad{"https://g2.test/2", view, false, true});
  EXPECT_FALSE(menus.contains({view, true}));
  EXPECT_TRUE(menus.contains({view, false}));
  handle_app_event(app(), PageLoad{"https://g.test/2", view, false, false});
  EXPECT_FALSE(menus.contains({view, false}));
}

TEST_F(HubTest, AUserscriptAddressFromAPaneOpensANewTab) {
  const auto view = open_tab("https://h.test/");
  const auto before = app().tabs.list.size();
  handle_app_event(app(), UserscriptUrl{"https://h.test/x.user.js", view, true});
  // The script's address came from the pane, so it goes into a new tab at the end of the list and
  // the two open pages stay where they are.
  ASSERT_EQ(app().tabs.list.size(), before + 1);
  EXPECT_EQ(app().tabs.list.back().url, "https://h.test/x.user.js");
}

TEST_F(HubTest, AContextMenuTheEngineHandledIsNotOpenedAgain) {
  app().store.settings.ui_style = "firefox";  // the look with the browser's own menu
  // This local name hides the fixture's tab() for the rest of the test, so here it is the view
  // value and not a Tab.
  const auto tab = open_tab("https://p.test/");
  const auto scripts = ui_record().scripts.size();
  // The ninth field says that the engine has dealt with the menu already. With true no script may
  // reach the UI, so the count must not change. The second event has false there and opens the
  // browser's own menu.
  handle_app_event(app(), ShowContextMenu{"", "", "", "", 1, 2, 0, false, true, tab});
  EXPECT_EQ(ui_record().scripts.size(), scripts);
  handle_app_event(app(), ShowContextMenu{"https://l.test/", "", "текст", "https://p.test/", 10, 20, 1, false, false, tab});
  EXPECT_TRUE(ui_record().scripts.back().source.starts_with("window.__lumraCtxOpen && window.__lumraCtxOpen({"));
  EXPECT_TRUE(app().ui.context_menu_shown);
}

// --- downloads --------------------------------------------------------------

class DownloadHubTest : public HubTest {
 protected:
  // The updates carry the id 7, so a test has to add a download with that id first. Unless told
  // otherwise, 10 of 100 bytes are done and the speed is 0.
  void state(const char* s, std::uint64_t bytes = 10, std::int64_t total = 100, std::uint64_t speed = 0) {
    handle_app_event(app(), DownloadUpdate{DownloadState{s, 7, bytes, total, speed}});
  }
  // Uses at(), so a missing entry ends the test with an exception and not with a read past the end
  // of the list.
  DlEntry& entry() { return app().downloads.list.at(0); }
};

TEST_F(DownloadHubTest, StartedAddsAnEntryNamedAfterTheFile) {
  handle_app_event(app(), DownloadUpdate{DownloadStarted{"https://d.test/f.zip", "/tmp/dl/f.zip", 7, 3}});
  EXPECT_EQ(entry().name, "f.zip");
  EXPECT_EQ(entry().state, "progress");
  // The size is not known when a download starts, and -1 stands for that until a state update
  // brings the total.
  EXPECT_EQ(entry().total, -1);
  // A started download is in "downloads.json" at once.
  const auto file = storage::current_profile_dir() / "downloads.json";
  EXPECT_NE(testing::read_file(file).find("https://d.test/f.zip"), std::string::npos);
  // With no file path there is nothing to take a name from. The address is not used in its place,
  // and the entry gets the general word for a file.
  handle_app_event(app(), DownloadUpdate{DownloadStarted{"https://d.test/dir/", "", 8, 3}});
  EXPECT_EQ(app().downloads.list.at(1).name, "файл");
}

TEST_F(DownloadHubTest, StateChangesFollowTheTable) {
  handle_app_event(app(), DownloadUpdate{DownloadStarted{"https://d.test/f.zip", "/tmp/dl/f.zip", 7, 3}});
  // The first measured speed is taken as it is. Averaging it with the initial 0 would give only 25
  // and show a slow start that never happened.
  state("progress", 10, 100, 100);
  EXPECT_EQ(entry().speed, 100u);
  state("progress", 20, 100, 200);
  EXPECT_EQ(entry().speed, 125u);  // (3 x 100 + 200) / 4
  state("paused");
  // A late progress report may still arrive after the pause. It must not set the entry running
  // again, so the state stays "paused".
  state("progress");
  EXPECT_EQ(entry().state, "paused");
  // The last report may lag behind the real end: 90 of 100 bytes are given, yet a completed entry
  // shows the full 100.
  state("completed", 90, 100);
  EXPECT_EQ(entry().state, "completed");
  EXPECT_EQ(entry().bytes, 100u);
  const auto finished = entry().finished;
  EXPECT_GT(finished, 0u);
  // A repeated end keeps the first finishing time, so the entry does not move forward in time.
  state("completed", 90, 100);
  EXPECT_EQ(entry().finished, finished);
}

TEST_F(DownloadHubTest, ABlockedEntryStaysBlockedWhenPaused) {
  handle_app_event(app(), DownloadUpdate{DownloadBlocked{"https://d.test/x.exe", "/tmp/dl/x.exe", "опасный файл", 7, 3}});
  EXPECT_EQ(entry().state, "blocked");
  EXPECT_EQ(entry().reason, "опасный файл");
  // Blocked outranks paused: a pause reported for the same id must not hide that the file was
  // refused, nor the reason given for it.
  state("paused");
  EXPECT_EQ(entry().state, "blocked");
}

TEST_F(DownloadHubTest, ASpeedAverageSaturatesInsteadOfWrapping) {
  handle_app_event(app(), DownloadUpdate{DownloadStarted{"https://d.test/f", "/tmp/f", 7, 3}});
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // As the first speed this value is stored unchanged, so the next average starts from the largest
  // number there is. The weighted sum is expected to stop at that maximum before it is divided by
  // 4.
  state("progress", 1, 2, max);
  state("progress", 1, 2, max);
  EXPECT_EQ(entry().speed, max / 4);
}

}  // namespace
}  // namespace lumra::app::test
