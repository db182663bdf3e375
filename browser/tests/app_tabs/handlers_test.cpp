/*
 * Fires the fake engine's callbacks at a tab's view and checks two results: the answer the engine
 * gets and the events posted for the core. For a navigation, false stops it and an event says what
 * to do instead, while true lets it go on with nothing posted. The fakes are addressed by view id,
 * but the events carry the tab id. Reading the posted events also empties the queue, so a test
 * drains what opening a tab left there before it fires anything. Switches in state.cells take
 * effect on tabs that are already open.
 */
#include "app/tabs/handlers.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

class HandlersTest : public TabsFixture {
 protected:
  void SetUp() override {
    id = open("https://a.test/");
    view = find_tab(state, id)->webview->id();
    (void)posted();
  }
  // Empties the whole queue and keeps only events of type E; the others are lost. Call it once per
  // step, and use posted() itself where order or a mix of types matters.
  template <class E>
  std::vector<E> events() {
    std::vector<E> out;
    for (auto& e : posted())
      if (auto* p = std::get_if<E>(&e)) out.push_back(*p);
    return out;
  }
  // id is the tab's and view is its web view's. The field named view in the events is compared
  // with id, not with view.
  std::uint64_t id = 0, view = 0;
};

TEST_F(HandlersTest, TrackingParametersAreStrippedBeforeTheRequest) {
  // The request is stopped and the cleaned address is posted to be loaded in its place. Only
  // utm_source goes; id=5 and the fragment stay.
  EXPECT_FALSE(views().fire_navigation_starting(view, "https://a.test/p?utm_source=x&id=5#top"));
  auto nav = events<NavigateView>();
  ASSERT_EQ(nav.size(), 1u);
  EXPECT_EQ(nav[0].url, "https://a.test/p?id=5#top");
  EXPECT_EQ(nav[0].view, id);
  EXPECT_FALSE(nav[0].pane);
  // The cleaned address passes.
  EXPECT_TRUE(views().fire_navigation_starting(view, "https://a.test/p?id=5#top"));
  // Nothing is posted the second time, which is what keeps the stop and re-issue from going round
  // in a loop.
  EXPECT_TRUE(posted().empty());
}

TEST_F(HandlersTest, AFormPostKeepsItsParametersButStillMeetsTheOtherChecks) {
  // Stripping would re-issue the form as a GET and lose what was posted.
  EXPECT_TRUE(views().fire_navigation_starting(view, "https://a.test/p?utm_source=x&id=5", true));
  EXPECT_TRUE(posted().empty());
  // The script is recognised with utm_source still in its address, so this check does not depend
  // on stripping having run first.
  EXPECT_FALSE(views().fire_navigation_starting(view, "https://a.test/s.user.js?utm_source=x", true));
  EXPECT_EQ(events<UserscriptUrl>().size(), 1u);
}

TEST_F(HandlersTest, DangerousSitesAndWarnings) {
  host->checks.is_malware_test_host = [](std::string_view h) { return h == "malware.test"; };
  host->checks.address_warnings = [](std::string_view url) -> std::optional<std::vector<std::string>> {
    if (url.find("@") != std::string_view::npos) return std::vector<std::string>{"логин в адресе"};
    return std::nullopt;
  };
  const std::uint64_t b = open("https://b.test/");
  const std::uint64_t bv = find_tab(state, b)->webview->id();
  (void)posted();

  // The check set above compares with a lower-case name, so this is refused only if the host is
  // lower-cased before it is asked.
  EXPECT_FALSE(views().fire_navigation_starting(bv, "https://MALWARE.test/x"));
  auto unsafe = events<UnsafeSite>();
  ASSERT_EQ(unsafe.size(), 1u);
  // Absent reasons mark a known test host; a warning about the address brings its list, as in the
  // next step.
  EXPECT_FALSE(unsafe[0].reasons.has_value());
  EXPECT_EQ(unsafe[0].view, b);

  EXPECT_FALSE(views().fire_navigation_starting(bv, "https://user@b.test/"));
  unsafe = events<UnsafeSite>();
  ASSERT_EQ(unsafe.size(), 1u);
  EXPECT_EQ(unsafe[0].reasons, (std::vector<std::string>{"логин в адресе"}));

  // With the guard off only the known test hosts are diverted.
  state.cells.redirect_guard->store(false);
  // The same address was stopped a moment ago for its login part. With the guard off the warnings
  // no longer count, yet the test host below is still stopped.
  EXPECT_TRUE(views().fire_navigation_starting(bv, "https://user@b.test/"));
  EXPECT_FALSE(views().fire_navigation_starting(bv, "https://malware.test/"));
  // A host the user allowed passes.
  state.cells.allowed_hosts->add("malware.test");
  (void)posted();
  EXPECT_TRUE(views().fire_navigation_starting(bv, "https://malware.test/"));
  EXPECT_TRUE(posted().empty());
}

TEST_F(HandlersTest, UserscriptFilesGoToTheInstallPage) {
  EXPECT_FALSE(views().fire_navigation_starting(view, "https://s.test/a.USER.js?x=1&utm_term=z"));
  // Tracking parameters go first; the cleaned address is then the script.
  auto nav = events<NavigateView>();
  ASSERT_EQ(nav.size(), 1u);
  // Firing the posted address by hand plays the part of the core loading it. The extension matches
  // in any case and ahead of a query, and the event keeps the address as it was written.
  EXPECT_FALSE(views().fire_navigation_starting(view, nav[0].url));
  auto scripts = events<UserscriptUrl>();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].url, "https://s.test/a.USER.js?x=1");
}

// A navigation the request filter refuses would end in an empty tab: the
// core hears of it before the request leaves and shows why.
TEST_F(HandlersTest, ANavigationTheFilterRefusesBecomesTheBlockedPage) {
  host->checks.blocked_by_filter = [](std::string_view url) { return url.find("ads.test") != std::string_view::npos; };
  const std::uint64_t b = open("https://b.test/");
  const std::uint64_t bv = find_tab(state, b)->webview->id();
  (void)posted();
  EXPECT_FALSE(views().fire_navigation_starting(bv, "https://ads.test/landing"));
  auto blocked = events<BlockedPage>();
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].url, "https://ads.test/landing");
  EXPECT_EQ(blocked[0].view, b);
  EXPECT_TRUE(views().fire_navigation_starting(bv, "https://b.test/next"));
  EXPECT_TRUE(posted().empty());
}

TEST_F(HandlersTest, ForwardedEventsCarryTheTabId) {
  views().fire_load(view, platform::LoadStage::finished, "https://a.test/");
  views().fire_title(view, "Заголовок");
  views().fire_process_failed(view, platform::ProcessFailure::crashed);
  auto all = posted();
  // The events are read by position, so this also fixes that they arrive in the order they were
  // fired.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(std::get<PageLoad>(all[0]).view, id);
  EXPECT_TRUE(std::get<PageLoad>(all[0]).finished);
  EXPECT_EQ(std::get<TitleChanged>(all[1]).title, "Заголовок");
  EXPECT_EQ(std::get<WebviewCrashed>(all[2]).view, id);
  EXPECT_EQ(std::get<WebviewCrashed>(all[2]).kind, 1u);
  // Page messages take the second channel.
  EXPECT_TRUE(views().fire_page_message(view, "{\"tw\":\"msstate\"}", "https://a.test/"));
  auto message = page_receiver->recv();
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<PageIpc>(*message).view, id);
  EXPECT_EQ(std::get<PageIpc>(*message).text, "{\"tw\":\"msstate\"}");
}

TEST_F(HandlersTest, NewWindowsOnlyForWebAddresses) {
  const std::uint64_t p = open("https://p.test/", true, true);
  const std::uint64_t pv = find_tab(state, p)->webview->id();
  (void)posted();
  // Each of these is dropped without an event, and neither spaces around about:blank nor capitals
  // change that.
  for (const char* url : {"about:blank", " ABOUT:BLANK ", "", "file:///home/u/.ssh/id_rsa", "lumra://settings",
                          "javascript:alert(1)", "data:text/html,<b>x</b>", "blob:https://p.test/1"})
    views().fire_new_window(pv, url);
  EXPECT_TRUE(posted().empty());
  views().fire_new_window(pv, "https://q.test/");
  auto popups = events<OpenPopup>();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].url, "https://q.test/");
  // The popup event carries the opener's flags along with the address.
  EXPECT_TRUE(popups[0].opener_private);
  EXPECT_FALSE(popups[0].opener_music);
}

TEST_F(HandlersTest, ARightDragPastTheDeadZoneIsAGestureByItsLongerAxis) {
  // The dead zone is measured on each axis, not along the diagonal: 28,-28 is about 40 long and
  // still a click, while 29 on one axis is enough. For -29,30 the vertical part is longer and
  // points down, hence "bottom".
  const struct {
    std::int32_t dx, dy;
    const char* action;  // nullptr: a click for the page
  } cases[] = {
      {-60, 10, "back"}, {60, -10, "forward"}, {5, -40, "top"}, {-29, 30, "bottom"},
      {28, -28, nullptr}, {0, 0, nullptr},     {-29, 0, "back"}, {0, 29, "bottom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    // True means the drag was taken as a gesture, false that the page gets its click.
    EXPECT_EQ(fake_extras->fire_right_drag(view, {c.dx, c.dy}), c.action != nullptr);
    // Read for clicks too, so that a stray event fails its own case and not the next one.
    const auto gestures = events<MouseGesture>();
    if (!c.action) {
      EXPECT_TRUE(gestures.empty());
      continue;
    }
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].action, c.action);
    EXPECT_EQ(gestures[0].view, id);
    EXPECT_FALSE(gestures[0].pane);
  }
  // Switched off: the press is not even held back from the page.
  state.cells.gestures->store(false);
  EXPECT_EQ(fake_extras->fire_right_drag(view, {-80, 0}), false);
  EXPECT_TRUE(posted().empty());
}

TEST_F(HandlersTest, ContextMenu) {
  platform::ContextMenuRequest request;
  request.x = 10;
  request.y = 20;
  request.kind = 1;
  request.source = "https://a.test/i.png";
  request.page_url = "https://a.test/";
  // The engine's menu unless the own menu is on.
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), false);
  state.cells.own_menu->store(true);
  // True keeps the engine's menu from opening; the browser's own is then asked for through the
  // event.
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), true);
  auto menus = events<ShowContextMenu>();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].x, 10);
  EXPECT_EQ(menus[0].kind, 1u);
  EXPECT_EQ(menus[0].source, "https://a.test/i.png");
  EXPECT_EQ(menus[0].page, "https://a.test/");

  // Right after a mouse gesture: no menu at all; at 700 ms the menu again.
  state.cells.gesture_ms->store(clock.unix_millis() - 699);
  // True with nothing posted means that neither menu appears.
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), true);
  EXPECT_TRUE(posted().empty());
  state.cells.gesture_ms->store(clock.unix_millis() - 700);
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), true);
  EXPECT_EQ(events<ShowContextMenu>().size(), 1u);

  // Internal and blank pages keep the engine's menu.
  request.page_url = "lumra://newtab";
  // The own menu is still switched on here, so the page's address alone decides.
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), false);
  request.page_url = "about:blank";
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), false);
  request.page_url = "";
  // An empty address counts as neither internal nor blank, so the engine's menu stays held back.
  EXPECT_EQ(fake_extras->fire_context_menu(view, request), true);
}

}  // namespace
}  // namespace lumra::app::tabs::test
