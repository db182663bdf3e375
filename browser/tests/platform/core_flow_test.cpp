// Flows the way the core's tab and layout code will drive the seam, run on
// the fake backend: what a test of that code can rely on seeing.
#include <gtest/gtest.h>

#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"

namespace lumra::platform::fake {
namespace {

using Calls = std::vector<std::string>;

TEST(CoreFlow, OpenATabShowItThenCoverItWithAPopup) {
  FakeLoop loop;
  FakeWindow window(loop, {.title = "LUMRA 1.3.2 [default]"});
  FakeWebViewHost& host = window.fake_views();
  // Both tests add the "default" route before they create a view.
  ASSERT_TRUE(window.views().add_route({.name = "default", .data_dir = "/p/webview", .cache_dir = "/c"}));

  std::vector<std::string> chrome_commands;
  WebViewEvents ui_events;
  ui_events.on_page_message = [&](const PageMessage& m) { chrome_commands.push_back(m.text); };
  auto ui = window.views().create_view(
      {.role = ViewRole::ui, .html = "<body data-ui-preset=\"lumra\">", .html_base_url = "lumra://ui/",
       .bounds = {0, 0, 1360, 92}, .hidden = false, .background = {0, 0, 0, 0}},
      ui_events);
  ASSERT_TRUE(ui);
  WebView& chrome = **ui;

  std::vector<std::string> loads;
  WebViewEvents tab_events;
  tab_events.on_load = [&](LoadStage s, const std::string& url) {
    loads.push_back((s == LoadStage::started ? "started " : "finished ") + url);
  };
  auto made = window.views().create_view({.url = "https://a.test/",
                                          .bounds = {0, 92, 1360, 768},
                                          .scripts = {{"/* page init */", ScriptWorld::page},
                                                      {"/* password bridge */", ScriptWorld::isolated}}},
                                         tab_events);
  ASSERT_TRUE(made);
  WebView& tab = **made;

  // relayout: chrome covers the client area, the tab is shown on top.
  chrome.set_bounds({0, 0, 1360, 860});
  // The tab starts below the 92-pixel bar and ends at 92 + 768 = 860, the bottom edge of the
  // chrome. The chrome lies under it across the whole area, so only the stacking order decides
  // which of the two is seen there.
  tab.set_bounds({0, 92, 1360, 768});
  tab.set_visible(true);
  (void)tab.set_memory_target(MemoryTarget::normal);  // unsupported here: ignored like any failure
  tab.raise_to_top();
  tab.focus();
  // The list runs from bottom to top: the view raised last is at the end.
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{chrome.id(), tab.id()}));

  host.fire_navigation_starting(chrome.id(), "lumra://ui/");
  EXPECT_TRUE(host.fire_page_message(chrome.id(), "{\"cmd\":\"panel\",\"open\":true}", "lumra://ui/"));
  // Events are aimed at a view by its id and reach the callbacks given when that view was created;
  // `loads` keeps their order.
  host.fire_load(tab.id(), LoadStage::started, "https://a.test/");
  host.fire_load(tab.id(), LoadStage::finished, "https://a.test/");

  // A panel opens: the chrome goes on top, clipped to the bars and the panel.
  std::vector<Rect> region{{0, 0, 1360, 92}, {1000, 92, 360, 500}};
  // The panel spans x 1000 to 1360, flush with the right edge, and y 92 to 592. Without the clip,
  // the raised chrome at its full 1360 by 860 would hide the whole tab.
  chrome.set_clip_region(region);
  chrome.raise_to_top();
  chrome.focus();
  tab.run_script("window.__lumraOverlay = true;", ScriptWorld::page);
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{tab.id(), chrome.id()}));
  EXPECT_EQ(host.focused(), chrome.id());
  // ... and closes again.
  chrome.set_clip_region(std::nullopt);
  // Dropping the clip makes the chrome cover the full area again, so the tab has to be raised in
  // the same step or it would stay hidden.
  tab.raise_to_top();
  tab.focus();
  tab.run_script("window.__lumraOverlay = false;", ScriptWorld::page);

  // The record holds calls made after creation, in order. The bounds given in the options are
  // therefore missing, and a repeated call such as the tab's second "raise" is listed again.
  // "memory normal" is recorded for the tab although it has no effect here.
  EXPECT_EQ(host.record(chrome.id()).calls,
            (Calls{"bounds 0,0,1360,860", "clip 0,0,1360,92 1000,92,360,500", "raise", "focus", "clip none"}));
  EXPECT_EQ(host.record(tab.id()).calls,
            (Calls{"bounds 0,92,1360,768", "visible 1", "memory normal", "raise", "focus",
                   "script page window.__lumraOverlay = true;", "raise", "focus",
                   "script page window.__lumraOverlay = false;"}));
  EXPECT_EQ(host.stacking(), (std::vector<std::uint64_t>{chrome.id(), tab.id()}));
  EXPECT_EQ(chrome_commands, Calls{"{\"cmd\":\"panel\",\"open\":true}"});
  EXPECT_EQ(loads, (Calls{"started https://a.test/", "finished https://a.test/"}));
  // The options a view was created with are kept beside its calls, so a test can check script
  // worlds, visibility and background afterwards.
  const ViewRecord& r = host.record(tab.id());
  ASSERT_EQ(r.options.scripts.size(), 2u);
  EXPECT_EQ(r.options.scripts[1].world, ScriptWorld::isolated);
  EXPECT_FALSE(host.record(chrome.id()).options.hidden);
  EXPECT_EQ(host.record(chrome.id()).options.background, (Rgba{0, 0, 0, 0}));
}

TEST(CoreFlow, ResultsComeBackInTheOrderTheScriptsRan) {
  FakeLoop loop;
  FakeWindow window(loop, {});
  ASSERT_TRUE(window.views().add_route({.name = "default"}));
  auto view = window.views().create_view({}, {});
  ASSERT_TRUE(view);
  // Each script is answered with its own source in quotes, so a becomes "a" with the quotes
  // included, and every result can be traced to its script.
  window.fake_views().script_responder = [](const ViewRecord&, const ScriptCall& c) -> std::optional<ScriptResult> {
    return "\"" + c.source + "\"";
  };
  std::vector<std::string> got;
  // The result is read without a check, which holds because the responder gives a value for every
  // call.
  for (const char* s : {"a", "b", "c"}) (*view)->run_script(s, ScriptWorld::page, [&](ScriptResult r) {
      got.push_back(*r);
    });
  loop.run();  // runs dry and returns
  // Checked only after the loop has run dry, when no result can still be waiting.
  EXPECT_EQ(got, (Calls{"\"a\"", "\"b\"", "\"c\""}));
}

}  // namespace
}  // namespace lumra::platform::fake
