/*
 * Drives the fake web view host and fake window through the interfaces the core uses, then reads
 * back what they recorded. Each fixture test shares one loop, one window and the host inside it.
 * Calls made on a view land in that view's record, while the fire_ methods push browser events the
 * other way, into the handlers given at creation. Script results are the exception to immediate
 * effect: they wait until the loop is run. A record outlives its view, so tests copy the id before
 * destroying the view and look it up afterwards.
 */
#include "platform/fake/fake_web_view_host.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"

namespace lumra::platform::fake {
namespace {

using Calls = std::vector<std::string>;

// A window with a default route, as the core sets it up.
class FakeBackend : public ::testing::Test {
 protected:
  FakeBackend() : window(loop, WindowOptions{.title = "LUMRA 1.3.2 [default]"}), host(window.fake_views()) {
    EXPECT_TRUE(host.add_route({.name = "default", .data_dir = "/tmp/x", .cache_dir = "/tmp/y"}));
  }

  // A helper that returns a value cannot use ASSERT, so a failed creation is noted as a test
  // failure with the error's text and yields a null pointer.
  std::unique_ptr<WebView> create(WebViewOptions options, WebViewEvents events = {}) {
    auto view = window.views().create_view(options, std::move(events));
    EXPECT_TRUE(view.has_value()) << (view ? "" : view.error().text);
    return view ? std::move(*view) : nullptr;
  }

  // Members are initialised in this order: the window needs the loop, and host is a reference into
  // the window. Reordering them would bind to objects not yet built.
  FakeLoop loop;
  FakeWindow window;
  FakeWebViewHost& host;
};

TEST_F(FakeBackend, CreationRecordsOptionsAndFirstContent) {
  struct Case {
    std::string url, html;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{{"https://a.test/", "<p>x", "https://a.test/"},
                                         {"", "<p>x", "lumra://page/"},
                                         {"", "", "about:blank"}}) {
    auto view = create({.url = c.url, .html = c.html, .bounds = {0, 92, 800, 500}});
    const ViewRecord& r = host.record(view->id());
    EXPECT_EQ(r.loads, Calls{c.expected});
    EXPECT_EQ(view->url(), c.expected);
    EXPECT_EQ(r.bounds, (Rect{0, 92, 800, 500}));
    EXPECT_FALSE(r.visible);  // views start hidden unless asked otherwise
    // The first content and the bounds come from the options, so they show in loads and bounds but
    // not in the call log.
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST_F(FakeBackend, CreateFailsOnSwitchAndOnUnknownRoute) {
  // The switch makes creation fail whatever the options are, with create_error as the text.
  host.create_fails = true;
  auto failed = window.views().create_view({}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, host.create_error);
  host.create_fails = false;
  auto unknown = window.views().create_view({.route = "vpn"}, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "unknown route: vpn");
  // Failed creations count as attempts but leave no view behind: two tries, two failures, no ids.
  EXPECT_EQ(host.create_attempts(), 2u);
  EXPECT_TRUE(host.view_ids().empty());
  EXPECT_FALSE(host.add_route({.name = "default"}));  // a route is added once
}

TEST_F(FakeBackend, RecordsEveryCallInOrder) {
  auto view = create({.url = "https://a.test/"});
  view->set_bounds({0, 92, 1360, 768});
  view->set_visible(true);
  view->focus();
  view->set_zoom(1.25);
  view->set_muted(true);
  view->navigate("https://b.test/");
  view->load_html("<b>hi</b>", "lumra://newtab");
  view->reload();
  view->go_back();
  view->go_forward();
  view->run_script("window.__lumraOverlay = true;", ScriptWorld::page);
  // A region is logged as one x,y,w,h group per rectangle, in the order given; nullopt lifts the
  // clip and is logged as "clip none".
  view->set_clip_region(std::vector<Rect>{{0, 0, 1360, 92}, {10, 20, 30, 40}});
  view->set_clip_region(std::nullopt);
  view->terminate_process();
  // The log holds one line per call, with booleans as 1 or 0. For load_html it keeps the base
  // address, not the markup.
  EXPECT_EQ(host.record(view->id()).calls,
            (Calls{"bounds 0,92,1360,768", "visible 1", "focus", "zoom 1.25", "muted 1", "navigate https://b.test/",
                   "html lumra://newtab", "reload", "back", "forward", "script page window.__lumraOverlay = true;",
                   "clip 0,0,1360,92 10,20,30,40", "clip none", "terminate"}));
  const ViewRecord& r = host.record(view->id());
  // Loads include the one from creation, which the call log leaves out. Reload, back and forward
  // add nothing here, so three addresses remain.
  EXPECT_EQ(r.loads, (Calls{"https://a.test/", "https://b.test/", "lumra://newtab"}));
  EXPECT_EQ(r.url, "lumra://newtab");
  EXPECT_TRUE(r.visible);
  EXPECT_FALSE(r.clip.has_value());
  EXPECT_EQ(host.focused(), view->id());
  // The id has to be taken before the reset, since the record is looked up by it once the view is
  // gone.
  auto id = view->id();
  view.reset();
  EXPECT_EQ(host.record(id).calls.back(), "destroy");
  EXPECT_FALSE(host.record(id).alive);
  // Destroying the focused view also clears the host's focus, so no dead id is reported.
  EXPECT_FALSE(host.focused().has_value());
}

TEST_F(FakeBackend, StackingFollowsRaiseAndPlaceBelow) {
  auto ui = create({.role = ViewRole::ui, .html = "<html>"});
  auto tab1 = create({});
  auto tab2 = create({});
  // The order runs from bottom to top, and a new view is put on top of the earlier ones.
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{ui->id(), tab1->id(), tab2->id()}));
  ui->raise_to_top();
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{tab1->id(), tab2->id(), ui->id()}));
  // Places tab2 directly under tab1: tab1, tab2, ui becomes tab2, tab1, ui, and the ui view stays
  // on top.
  tab2->place_below(*tab1);
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{tab2->id(), tab1->id(), ui->id()}));
  tab1->raise_to_top();
  tab1->place_below(*tab1);  // below itself: nothing moves
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{tab2->id(), ui->id(), tab1->id()}));
  tab1.reset();
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{tab2->id(), ui->id()}));
  // The log names the target by its id. Here tab1 was the second view created and has id 2; being
  // raised over or left behind adds nothing to tab2's own log.
  EXPECT_EQ(host.record(tab2->id()).calls, (Calls{"below 2"}));
}

TEST_F(FakeBackend, ScriptResultsArriveThroughTheLoopNotInsideTheCall) {
  auto view = create({});
  host.script_results["document.title"] = std::string("\"Hello\"");
  // An unexpected value stands for a script that threw; it reaches the callback as an error
  // instead of text.
  host.script_results["throw 1"] = std::unexpected(std::string("JavaScript exception"));
  // Answers isolated scripts itself and returns nullopt for page ones. Those get their entry in
  // script_results, or "null" when there is none, as "1+1" shows.
  host.script_responder = [](const ViewRecord&, const ScriptCall& call) -> std::optional<ScriptResult> {
    if (call.world == ScriptWorld::isolated) return std::string("{\"world\":\"isolated\"}");
    return std::nullopt;
  };
  std::vector<ScriptResult> results;
  auto keep = [&](ScriptResult r) { results.push_back(std::move(r)); };
  view->run_script("document.title", ScriptWorld::page, keep);
  view->run_script("throw 1", ScriptWorld::page, keep);
  view->run_script("secret", ScriptWorld::isolated, keep);
  view->run_script("1+1", ScriptWorld::page, keep);
  // All four calls have returned and no callback has run; code that relied on an immediate answer
  // would pass here only by mistake.
  EXPECT_TRUE(results.empty());
  loop.run_pending();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0], std::string("\"Hello\""));
  EXPECT_EQ(results[1].error(), "JavaScript exception");
  EXPECT_EQ(results[2], std::string("{\"world\":\"isolated\"}"));
  EXPECT_EQ(results[3], std::string("null"));
  EXPECT_EQ(host.record(view->id()).scripts.back(), (ScriptCall{"1+1", ScriptWorld::page}));
}

TEST_F(FakeBackend, ResultOfADestroyedHostIsDropped) {
  // A marker value that no script result here produces, so an unwanted callback would be noticed.
  ScriptResult got = std::string("unset");
  {
    // The host sits in an inner scope while the loop belongs to the fixture, so the loop still
    // holds the queued result after the host is gone.
    FakeWebViewHost short_lived(loop);
    ASSERT_TRUE(short_lived.add_route({.name = "default"}));
    auto view = short_lived.create_view({}, {});
    ASSERT_TRUE(view);
    (*view)->run_script("1", ScriptWorld::page, [&](ScriptResult r) { got = r; });
    // Resets the owning pointer inside the creation result, which destroys the view before its
    // host.
    view->reset();
  }
  // Running the loop now must not reach the callback, even though its task was queued while the
  // host was alive.
  loop.run_pending();
  EXPECT_EQ(got, std::string("unset"));
}

TEST_F(FakeBackend, EventsReachTheCoreWithTheirView) {
  std::vector<std::string> seen;
  WebViewEvents events;
  // The return value is the verdict: false stops the navigation, and fire_navigation_starting
  // hands it back to the test.
  events.on_navigation_starting = [&](const std::string& url) {
    seen.push_back("nav " + url);
    return url.find("utm_source") == std::string::npos;
  };
  events.on_load = [&](LoadStage s, const std::string& url) {
    seen.push_back(std::string(s == LoadStage::started ? "started " : "finished ") + url);
  };
  events.on_title = [&](const std::string& t) { seen.push_back("title " + t); };
  events.on_page_message = [&](const PageMessage& m) {
    seen.push_back("msg " + std::to_string(m.view_id) + " " + m.text + " " + m.sender_url +
                   (m.privileged ? " privileged" : ""));
  };
  events.on_new_window = [&](const std::string& url) { seen.push_back("popup " + url); };
  events.on_process_failed = [&](ProcessFailure f, const std::string& url) {
    seen.push_back("crash " + std::to_string(static_cast<int>(f)) + " " + url);
  };
  events.on_fullscreen = [&](bool on) { seen.push_back(std::string("fullscreen ") + (on ? "1" : "0")); };
  // A second view without handlers shows that events go by view id and that an unset handler is
  // simply skipped.
  auto other = create({});
  auto view = create({.url = "https://a.test/"}, events);

  EXPECT_FALSE(host.fire_navigation_starting(view->id(), "https://a.test/?utm_source=x"));
  EXPECT_TRUE(host.fire_navigation_starting(view->id(), "https://a.test/"));
  host.fire_load(view->id(), LoadStage::started, "https://a.test/");
  host.fire_title(view->id(), "A");
  EXPECT_TRUE(host.fire_page_message(view->id(), "{\"tw\":\"pointer\"}", "https://a.test/", true));
  host.fire_new_window(view->id(), "https://b.test/");
  host.fire_load(view->id(), LoadStage::finished, "https://a.test/#top");
  host.fire_fullscreen(view->id(), true);
  host.fire_process_failed(view->id(), ProcessFailure::out_of_memory);
  host.fire_title(other->id(), "ignored: no handler");
  auto id = std::to_string(view->id());
  EXPECT_EQ(seen, (Calls{"nav https://a.test/?utm_source=x", "nav https://a.test/", "started https://a.test/",
                         "title A", "msg " + id + " {\"tw\":\"pointer\"} https://a.test/ privileged",
                         "popup https://b.test/", "finished https://a.test/#top", "fullscreen 1", "crash 1 https://a.test/#top"}));
  EXPECT_EQ(view->url(), "https://a.test/#top");
  auto view_id = view->id();
  view.reset();
  seen.clear();
  // The id is still known to the host, but a destroyed view's handlers are no longer called.
  host.fire_title(view_id, "after destroy");
  EXPECT_TRUE(seen.empty());
}

TEST_F(FakeBackend, UiViewKeepsItsDocumentAndItsSender) {
  std::vector<std::string> messages;
  bool popup = false;
  WebViewEvents events;
  events.on_page_message = [&](const PageMessage& m) { messages.push_back(m.text); };
  events.on_new_window = [&](const std::string&) { popup = true; };
  auto ui = create({.role = ViewRole::ui, .html = "<html>", .html_base_url = "lumra://ui/"}, events);
  auto id = ui->id();

  EXPECT_FALSE(host.fire_page_message(id, "early", "lumra://ui/"));  // before its document loaded
  // This first navigation is the view's own document arriving. It opens the way for messages,
  // which were refused a moment earlier.
  EXPECT_TRUE(host.fire_navigation_starting(id, "lumra://ui/"));
  EXPECT_TRUE(host.fire_page_message(id, "{\"cmd\":\"newTab\"}", "lumra://ui/"));
  EXPECT_TRUE(host.fire_page_message(id, "{\"cmd\":\"panel\"}", "lumra://ui/#settings"));
  EXPECT_FALSE(host.fire_page_message(id, "{\"cmd\":\"quit\"}", "https://evil.test/"));
  EXPECT_FALSE(host.fire_page_message(id, "{\"cmd\":\"quit\"}", "lumra://ui/frame"));
  // A move to a fragment stays within the loaded document and is allowed, unlike the later
  // navigations, which would replace it.
  EXPECT_TRUE(host.fire_navigation_starting(id, "lumra://ui/#settings"));
  EXPECT_FALSE(host.fire_navigation_starting(id, "lumra://ui/"));  // a reload would replace it
  EXPECT_FALSE(host.fire_navigation_starting(id, "https://evil.test/"));
  EXPECT_FALSE(host.fire_navigation_starting(id, "file:///home/u/dropped.html"));
  // A ui view opens no windows: the request is swallowed before the handler, so popup stays false.
  host.fire_new_window(id, "https://evil.test/");
  EXPECT_EQ(messages, (Calls{"{\"cmd\":\"newTab\"}", "{\"cmd\":\"panel\"}"}));
  EXPECT_FALSE(popup);
}

TEST_F(FakeBackend, UnsupportedOperationsSaySo) {
  auto view = create({});
  auto suspended = view->suspend();
  ASSERT_FALSE(suspended);
  EXPECT_TRUE(suspended.error().unsupported());
  EXPECT_TRUE(view->resume().error().unsupported());
  EXPECT_TRUE(view->set_memory_target(MemoryTarget::low).error().unsupported());
  // The switches are read at the time of the call, so they also change what the existing view
  // answers.
  host.suspend_supported = true;
  host.memory_target_supported = true;
  EXPECT_TRUE(view->suspend());
  EXPECT_TRUE(view->set_memory_target(MemoryTarget::normal));
  // Refused calls are logged as well as accepted ones, which is why suspend appears twice.
  EXPECT_EQ(host.record(view->id()).calls,
            (Calls{"suspend", "resume", "memory low", "suspend", "memory normal"}));
}

TEST_F(FakeBackend, RulesAndInternalPagesAreKept) {
  // Before a page source is set, a fetch finds nothing; afterwards nullopt from the source means
  // the same.
  EXPECT_FALSE(host.fetch_internal("lumra://newtab"));
  host.set_internal_pages([](const std::string& url) -> std::optional<InternalPage> {
    if (url == "lumra://newtab") return InternalPage{"text/html", "<h1>new</h1>"};
    return std::nullopt;
  });
  EXPECT_EQ(host.fetch_internal("lumra://newtab")->body, "<h1>new</h1>");
  EXPECT_FALSE(host.fetch_internal("lumra://other"));
  host.set_request_rules({{"ads.test"}, true});
  host.set_request_rules({{"ads.test"}, false});
  // Each rule set sent is kept in order, including one that differs from the previous set only in
  // its flag.
  EXPECT_EQ(host.rules_sent(), (std::vector<RequestRules>{{{"ads.test"}, true}, {{"ads.test"}, false}}));
}

TEST(FakeWindowTest, OperationsAndEvents) {
  FakeLoop loop;
  FakeWindow window(loop, {.title = "t", .size = {1360, 860}});
  std::vector<std::string> seen;
  // The handler asks the window for its size instead of receiving it, so the fake must store the
  // new size before raising the event. The scale handler relies on the same order.
  window.events.on_resized = [&] {
    auto s = window.client_size();
    seen.push_back("resized " + std::to_string(int(s.w)) + "x" + std::to_string(int(s.h)));
  };
  window.events.on_minimized_changed = [&](bool m) { seen.push_back(m ? "minimized" : "restored"); };
  window.events.on_close_requested = [&] { seen.push_back("close"); };
  window.events.on_focus_lost = [&] { seen.push_back("blur"); };
  window.events.on_scale_changed = [&] { seen.push_back("scale " + std::to_string(int(window.scale_factor()))); };
  window.maximize();
  // Window methods only log the call and raise no event; the test fires the window system's answer
  // itself. That is why "minimized" appears once in seen.
  window.minimize();
  window.fire_minimized(true);
  // A minimized window reports an empty client area.
  EXPECT_EQ(window.client_size(), (Size{0, 0}));
  window.restore();
  window.fire_minimized(false);
  window.fire_resized({800, 600});
  window.fire_scale_changed(2);
  window.fire_focus_lost();
  window.fire_close_requested();
  window.set_fullscreen(true);
  window.begin_resize(ResizeEdge::bottom_right);
  // Edges are logged by their enum number, 7 for bottom_right. Fired events are not in this log,
  // and calls are not in seen.
  EXPECT_EQ(window.calls(), (Calls{"maximize", "minimize", "restore", "fullscreen 1", "resize 7"}));
  EXPECT_EQ(seen, (Calls{"minimized", "restored", "resized 800x600", "scale 2", "blur", "close"}));
  // The restore also ended the earlier maximize, while fullscreen was set after it and holds.
  EXPECT_FALSE(window.maximized());
  EXPECT_TRUE(window.fullscreen());
}

}  // namespace
}  // namespace lumra::platform::fake
