// What the accepted kinds do: counters and their throttled updates, quick
// sites, page-state reports, page fullscreen, gestures and searches.

#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/router/page_router.hpp"
#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::test {
namespace {

// Each test sends JSON messages as a page would, then checks the tabs, the store, the bridge's
// counters and the scripts recorded for the UI page. The tab order matters: the web page is at
// index 0 and the new tab page at index 1, and the web tab is not the active one after SetUp, so
// tests that need it on screen activate it first.
class RouterKinds : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    // A secret must exist before send can copy it into a message, so one is put in place only when
    // the app has none.
    if (app().protection.bridge_secret.empty()) app().protection.bridge_secret = "0123456789abcdef0123456789abcdef";
    web = open_tab("https://web.test/page");
    ntp = open_tab("lumra://newtab");
    hooks.show_search_page = [this](App&, std::size_t index, const std::string& q) { searches.emplace_back(index, q); };
  }

  // The body is taken by value, so adding the secret leaves the caller's JSON alone. The last flag
  // of the sender is worked out from the view id: only messages from the ntp tab count as coming
  // from the new tab page.
  void send(std::uint64_t view, nlohmann::json body, bool pane = false, bool with_secret = false) {
    if (with_secret) body["secret"] = app().protection.bridge_secret;
    router::page_ipc_dispatch(app(), bridge, hooks, {view, pane, view == ntp}, body.dump());
  }

  // Counts scripts, not matches: a script that holds the text twice adds one. The record is never
  // cleared here, so tests that run after earlier updates compare with a count taken beforehand.
  std::size_t ui_scripts_with(const std::string& part) {
    std::size_t n = 0;
    for (const auto& s : ui_record().scripts) n += s.source.find(part) != std::string::npos;
    return n;
  }

  state::BridgeState bridge;
  router::RouterHooks hooks;
  std::vector<std::pair<std::size_t, std::string>> searches;
  std::uint64_t web = 0, ntp = 0;
};

TEST_F(RouterKinds, BlockedBurstCountsEveryRequestButUpdatesThePageOnce) {
  // Odd rounds send ads.test with spaces around it and even rounds track.test, so each host gets
  // 150 and the spaces must be trimmed for the first to match. The clock moves 1 ms on every third
  // round, 100 ms in all, which is too short for a second update of the page.
  for (int i = 0; i < 300; ++i) {
    send(web, {{"tw", "blocked"}, {"host", i % 2 ? " ads.test " : "track.test"}});
    clock.advance(std::chrono::milliseconds(i % 3 == 0 ? 1 : 0));
  }
  EXPECT_EQ(bridge.blocked.total, 300u);
  EXPECT_EQ(bridge.blocked.hosts["ads.test"], 150u);
  EXPECT_EQ(bridge.blocked.sites["web.test"], 300u);
  EXPECT_EQ(ui_scripts_with("window.setBlocked"), 1u);
  clock.advance(std::chrono::milliseconds(251));
  send(web, {{"tw", "ytad"}, {"kind", "x"}});
  EXPECT_EQ(bridge.blocked.yt, 1u);
  // A host name of 256 characters still raises the total to 301 but gets no entry of its own, so
  // the host map stays at two.
  send(web, {{"tw", "blocked"}, {"host", std::string(256, 'a')}});
  EXPECT_EQ(bridge.blocked.total, 301u);
  EXPECT_EQ(bridge.blocked.hosts.size(), 2u);
}

// Reports come in bursts, and the last ones of a burst fall inside the gap
// between two updates of the UI page: the open shield panel still shows
// them on the loop's next pass, once the gap has passed, and only then.
TEST_F(RouterKinds, TheLastReportsOfABurstReachTheOpenShieldPanelAfterTheGap) {
  // activate_tab takes a position in the list while the test holds a tab id, so the position is
  // looked up first.
  for (std::size_t i = 0; i < app().tabs.list.size(); ++i)
    if (app().tabs.list[i].id == web) tabs::activate_tab(app(), i);
  app().ui.open_panel = "shield";
  // Parsing runs with exceptions off, so an empty or broken view model gives -1, as does one
  // without the field. That keeps "nothing was pushed" apart from a real count of 0.
  const auto site_blocked = [&] {
    const auto vm = nlohmann::json::parse(app().ui.last_view_model, nullptr, false);
    return vm.is_object() ? vm.value("siteBlocked", -1) : -1;
  };
  // The first report has no earlier update to wait for and shows at once. The two sent 100 ms
  // later are counted but held back, so the panel stays at 1 while the true count is 3.
  send(web, {{"tw", "blocked"}, {"host", "ads.test"}});
  EXPECT_EQ(site_blocked(), 1);
  clock.advance(std::chrono::milliseconds(100));
  send(web, {{"tw", "blocked"}, {"host", "ads.test"}});
  send(web, {{"tw", "blocked"}, {"host", "track.test"}});
  EXPECT_EQ(site_blocked(), 1);
  EXPECT_EQ(ui_scripts_with("window.setBlocked"), 1u);

  router::blocked_counts_catch_up(app(), bridge);  // still inside the gap
  EXPECT_EQ(site_blocked(), 1);
  // 100 ms and 151 ms make 251 ms since the first update, so the gap is over and one push carries
  // both waiting reports.
  clock.advance(std::chrono::milliseconds(151));
  router::blocked_counts_catch_up(app(), bridge);
  EXPECT_EQ(site_blocked(), 3);
  EXPECT_EQ(ui_scripts_with("window.setBlocked(3)"), 1u);
  // Nothing owed: a later pass pushes nothing more.
  const auto pushes = app().ui.pushes;
  // Even with plenty of time gone, a pass with no new reports must stay silent. The two setBlocked
  // scripts are the first report's and the catch-up's.
  clock.advance(std::chrono::seconds(1));
  router::blocked_counts_catch_up(app(), bridge);
  EXPECT_EQ(app().ui.pushes, pushes);
  EXPECT_EQ(ui_scripts_with("window.setBlocked"), 2u);
}

TEST_F(RouterKinds, LiveStreamCountsKeepTheTabAwakeUntilTheyEnd) {
  Tab& t = *find_tab(app(), web);
  // The index comes from the tab's address inside the list's storage. It and the reference t hold
  // only as long as no tab is added or removed, which this test never does.
  const std::size_t index = static_cast<std::size_t>(&t - app().tabs.list.data());
  ASSERT_NE(index, app().tabs.active);
  const std::string awake = "камера/микрофон/экран";
  const struct {
    nlohmann::json count;
    bool pane;
    std::uint32_t kept;
  } cases[] = {
      {2, false, 2},    {2, true, 2},  // the right pane's page does not speak for the tab
      {0, true, 2},     {100, false, 32}, {-1, false, 0}, {1, false, 1}, {"3", false, 0},
      {1.5, false, 0},  {0, false, 0},
  };
  // The cases share one tab and run in order, so each starts from the count before it. The pane's
  // 0 leaves the earlier 2 in place, 100 is cut to 32, and -1 gives 0. The "3" sent after a count
  // of 1 shows that a value of the wrong type clears the count instead of keeping the old one.
  for (const auto& c : cases) {
    send(web, {{"tw", "streams"}, {"count", c.count}}, c.pane);
    EXPECT_EQ(t.capture_streams, c.kept) << c.count << (c.pane ? " pane" : "");
    EXPECT_EQ(tabs::keep_awake_reason(app(), index) == awake, c.kept != 0) << c.count;
  }
}

TEST_F(RouterKinds, QuickSitesKeepOnlyWebAddressesAndTheMusicTile) {
  nlohmann::json items = nlohmann::json::array();
  items.push_back({{"url", "  https://a.test/  "}, {"title", ""}});
  items.push_back({{"url", "ftp://files.test/"}, {"title", "FTP"}});
  items.push_back({{"url", "#music"}, {"title", "Музыка"}});
  items.push_back({{"url", 5}, {"title", "number"}});
  for (int i = 0; i < 10; ++i) items.push_back({{"url", "javascript:alert(1)"}});
  // This entry has a web address but comes after fourteen others, and it is not among the two that
  // are kept.
  items.push_back({{"url", "https://thirteenth.test/"}});
  send(ntp, {{"tw", "shortcuts"}, {"items", items}});
  ASSERT_EQ(app().store.shortcuts.size(), 2u);
  // The spaces around the address are trimmed, and an empty title is replaced by the address
  // itself.
  EXPECT_EQ(app().store.shortcuts[0], (storage::Shortcut{"https://a.test/", "https://a.test/"}));
  EXPECT_EQ(app().store.shortcuts[1], (storage::Shortcut{"Музыка", "#music"}));
  EXPECT_EQ(app().status, "Быстрые сайты сохранены.");
  // A reset empties the stored list; it does not write any default sites into it.
  send(ntp, {{"tw", "shortcutsReset"}});
  EXPECT_TRUE(app().store.shortcuts.empty());
  EXPECT_EQ(app().status, "Быстрые сайты сброшены.");
}

TEST_F(RouterKinds, PageStateReportKeepsTheLastScrollAndBoundsItsValues) {
  send(web, {{"tw", "msstate"}, {"media", true}, {"streams", 100}, {"x", 0}, {"y", 480.5}, {"icon", "data:image/png;base64,AAAA"}});
  Tab& t = *find_tab(app(), web);
  EXPECT_TRUE(t.media_playing);
  EXPECT_EQ(t.capture_streams, 32u);
  EXPECT_EQ(t.scroll_y, 480.5);
  // A media value that is not a boolean reads as false and a negative stream count as 0. A scroll
  // position of 0 does not overwrite the 480.5 saved before.
  send(web, {{"tw", "msstate"}, {"media", "yes"}, {"streams", -1}, {"x", 0}, {"y", 0}, {"icon", std::string(3000, 'i')}});
  EXPECT_FALSE(t.media_playing);
  EXPECT_EQ(t.capture_streams, 0u);
  EXPECT_EQ(t.scroll_y, 480.5);
  EXPECT_EQ(t.favicon, "") << "the page's own report names no icon: the engine reads it";
  // The browser's own probe cannot see the page's stream count: a report
  // without it keeps what "streams" said.
  send(web, {{"tw", "streams"}, {"count", 2}});
  send(web, {{"tw", "msstate"}, {"form", true}});
  EXPECT_EQ(t.capture_streams, 2u);
  EXPECT_TRUE(t.form_dirty);
  send(web, {{"tw", "heap"}, {"mb", -4}});
  EXPECT_EQ(t.heap_mb, 0);
  // A report from the pane is dropped when the tab has no pane; it is not credited to the tab's
  // own page. Once a pane exists, the same message sets only the pane's figure.
  send(web, {{"tw", "heap"}, {"mb", 7.5}}, true);
  EXPECT_EQ(t.heap_mb, 0) << "the tab has no right pane";
  t.right_pane = RightPane{.url = "https://right.test/"};
  send(web, {{"tw", "heap"}, {"mb", 7.5}}, true);
  EXPECT_EQ(t.right_pane->heap_mb, 7.5);
  EXPECT_EQ(t.heap_mb, 0);
}

TEST_F(RouterKinds, PageFullscreenBelongsToTheTabThatAskedForIt) {
  app().tabs.active = 0;
  send(web, {{"tw", "fullscreen"}, {"on", true}}, false, true);
  EXPECT_EQ(app().tabs.layout.page_fullscreen_tab, web);
  EXPECT_TRUE(window().fullscreen());
  // Asking twice is not a toggle: the tab stays the owner of the fullscreen.
  send(web, {{"tw", "fullscreen"}, {"on", true}}, false, true);
  EXPECT_EQ(app().tabs.layout.page_fullscreen_tab, web);
  // Anything but a boolean true reads as off, so "no" clears the owner and takes the window out of
  // fullscreen.
  send(web, {{"tw", "fullscreen"}, {"on", "no"}}, false, true);
  EXPECT_FALSE(app().tabs.layout.page_fullscreen_tab.has_value());
  EXPECT_FALSE(window().fullscreen());
}

TEST_F(RouterKinds, GestureStampsTheTimeAndOnlyHistoryMovesPush) {
  app().tabs.active = 0;
  clock.set_unix_millis(1'700'000'000'123);
  // Scrolling to the top only runs a script in the page, so the UI page is not drawn again. Going
  // back adds exactly one render to this count.
  const auto pushes = ui_scripts_with("window.render");
  send(web, {{"tw", "gesture"}, {"action", "top"}}, false, true);
  EXPECT_EQ(bridge.gesture_ms->load(), 1'700'000'000'123u);
  EXPECT_EQ(tab_record(web).scripts.back().source, "window.scrollTo({top:0,behavior:'smooth'})");
  EXPECT_EQ(ui_scripts_with("window.render"), pushes);
  send(web, {{"tw", "gesture"}, {"action", "back"}}, false, true);
  EXPECT_EQ(tab_record(web).calls.back(), "back");
  EXPECT_EQ(ui_scripts_with("window.render"), pushes + 1);

  // The view's own right-button drag takes the same way, for the tab on screen only.
  clock.set_unix_millis(1'700'000'000'500);
  router::mouse_gesture(app(), bridge, MouseGesture{web, false, "forward"});
  EXPECT_EQ(tab_record(web).calls.back(), "forward");
  EXPECT_EQ(bridge.gesture_ms->load(), 1'700'000'000'500u);
  // The web tab at index 0 is active, so a gesture from the new tab page must leave its list of
  // calls as long as it was.
  const std::size_t calls = tab_record(ntp).calls.size();
  router::mouse_gesture(app(), bridge, MouseGesture{ntp, false, "back"});
  EXPECT_EQ(tab_record(ntp).calls.size(), calls) << "a tab not on screen";
}

TEST_F(RouterKinds, TheNewTabPagesSearchBoxTellsAddressesByTheAddressBarsRule) {
  send(ntp, {{"tw", "search"}, {"q", "   "}});
  EXPECT_TRUE(searches.empty());
  // The outer spaces go, while the ampersand and the inner spaces reach the hook unencoded. The
  // index 1 is the new tab page's own place in the list.
  send(ntp, {{"tw", "search"}, {"q", " кот & пёс "}});
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0], (std::pair<std::size_t, std::string>{1, "кот & пёс"}));
  const struct {
    const char* typed;
    const char* opened;
  } cases[] = {
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"localhost:3000/a", "http://localhost:3000/a"},
      {"[::1]", "http://[::1]"},
      {"docs.test/start", "https://docs.test/start"},
      {"!d кот", "https://duckduckgo.com/?q=%D0%BA%D0%BE%D1%82"},
  };
  // Each address opens one more tab and makes it active, so the sender is no longer on screen from
  // the second case on. Loopback addresses and localhost get http, a plain host name gets https,
  // and the "!d" prefix goes to DuckDuckGo with the query percent-encoded as UTF-8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t before = app().tabs.list.size();
    send(ntp, {{"tw", "search"}, {"q", c.typed}});
    ASSERT_EQ(app().tabs.list.size(), before + 1);
    EXPECT_EQ(app().tabs.list[app().tabs.active].url, c.opened);
  }
  EXPECT_EQ(searches.size(), 1u);
}

TEST_F(RouterKinds, KeyboardMenuRequestTakesIntegersOnly) {
  app().tabs.active = 0;
  app().store.settings.ui_style = "firefox";  // the look with the browser's own menu
  const platform::Rect page = app().tabs.list[0].webview->bounds();
  // The y value is 2^32 + 100, so keeping the low 32 bits leaves 100. The x value is not an
  // integer, and 12 is used in its place.
  send(web, {{"tw", "ctxkey"}, {"x", 40.5}, {"y", 4294967396LL}, {"sel", "текст"}}, false, true);
  ASSERT_EQ(ui_scripts_with("__lumraCtxOpen"), 1u);
  std::string call;
  for (const auto& s : ui_record().scripts)
    if (s.source.find("__lumraCtxOpen(") != std::string::npos) call = s.source;
  // The argument is cut out from the opening bracket to the last closing one, because the JSON
  // between them may hold brackets in its own text.
  const auto open = call.find("__lumraCtxOpen(") + std::string("__lumraCtxOpen(").size();
  const auto menu = nlohmann::json::parse(call.substr(open, call.rfind(')') - open));
  // Placed where the page's view stands in the window.
  EXPECT_EQ(menu["x"], 12 + static_cast<int>(page.x)) << "a float is ignored";
  EXPECT_EQ(menu["y"], 100 + static_cast<int>(page.y)) << "cut to 32 bits";
  EXPECT_EQ(menu["page"], "https://web.test/page");
}

TEST_F(RouterKinds, OverlaysCloseAndPushOnlyWhenSomethingWasOpen) {
  app().tabs.active = 0;
  const auto pushes = ui_scripts_with("window.render");
  // With nothing open, escape causes no render. The later check for a single __lumraHideSug script
  // also proves that this first press sent none.
  send(web, {{"tw", "escape"}}, false, true);
  EXPECT_EQ(ui_scripts_with("window.render"), pushes);
  app().tabs.layout.suggest_open = true;
  app().tabs.layout.tab_menu = 1;
  // Two overlays are open, yet closing both costs one render, not one each.
  send(web, {{"tw", "escape"}}, false, true);
  EXPECT_EQ(ui_scripts_with("window.render"), pushes + 1);
  EXPECT_EQ(ui_scripts_with("__lumraHideSug"), 1u);
  EXPECT_FALSE(app().tabs.layout.tab_menu.has_value());
  EXPECT_FALSE(app().tabs.layout.suggest_open);
}

// The notice of a right press may come after the context menu that press
// opened: it closes the panel, never that menu. A left press closes both.
TEST_F(RouterKinds, ARightPressKeepsTheContextMenuItOpened) {
  app().tabs.active = 0;
  // Button 2 is the right one and 0 the left. Each round opens the panel and the menu again, so
  // the second does not depend on what the first closed.
  for (const int button : {2, 0}) {
    SCOPED_TRACE(button);
    app().ui.open_panel = "downloads";
    app().ui.context_menu_shown = true;
    const auto hides = ui_scripts_with("__lumraHideCtxMenu");
    send(web, {{"tw", "pointer"}, {"button", button}}, false, true);
    EXPECT_FALSE(app().ui.open_panel.has_value());
    EXPECT_EQ(app().ui.context_menu_shown, button == 2);
    EXPECT_EQ(ui_scripts_with("__lumraHideCtxMenu"), hides + (button == 2 ? 0u : 1u));
  }
}

TEST_F(RouterKinds, MalformedMessagesAreIgnored) {
  // The texts go straight to the dispatcher because send can only produce valid JSON. They cover
  // broken text, a value that is not an object, a "tw" of the wrong type, a missing "tw" and an
  // unknown one; an exception from any of them would fail the test.
  for (const char* text : {"not json", "[1,2]", R"({"tw": 5})", R"({"kind":"panel"})", R"({"tw":"unknown"})"}) {
    router::page_ipc_dispatch(app(), bridge, hooks, {ntp, false, true}, text);
  }
  EXPECT_EQ(app().ui.open_panel, std::nullopt);
}

}  // namespace
}  // namespace lumra::app::test
