/*
 * Checks the message bridge between pages and the core, the separation of the page and isolated
 * script worlds, and the vetting of navigations. Pages come mostly from the fixture's local server
 * and report what they observe through window.ipc.postMessage. The fixture stores each message
 * with its sender, frame and privilege, and the tests compare those with what the page tried to
 * do. Absence checks come after a wait for some later message, so that they do not pass merely
 * because nothing has arrived yet.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "gtk_fixture.hpp"

namespace lumra::platform::e2e {
namespace {

TEST_F(GtkE2e, DocumentStartScriptsRunBeforeThePagesOwn) {
  server.page("/start", R"(<html><head><script>
    window.ipc.postMessage('page sees early=' + window.__early);
  </script></head><body>x</body></html>)");
  // The page's inline script reads __early at once, so "yes" proves the start script ran first.
  // Both scripts post through the same call, and only the isolated one's message may be marked
  // privileged.
  create({.url = server.url("/start"),
          .scripts = {{"window.__early = 'yes';", ScriptWorld::page},
                      {"window.ipc.postMessage('isolated ran while ' + document.readyState);", ScriptWorld::isolated}}});
  ASSERT_TRUE(wait_message("page sees early=yes"));
  ASSERT_TRUE(wait_message("isolated ran while loading"));
  EXPECT_TRUE(message("isolated ran while loading")->privileged);
  EXPECT_FALSE(message("page sees early=yes")->privileged);
}

TEST_F(GtkE2e, PageMessagesNameTheirViewAndSenderDocument) {
  server.page("/a", "<script>window.ipc.postMessage('from a')</script><iframe src='/frame'></iframe>"
                    "<iframe src='" + server.url("/other-origin", "localhost") + "'></iframe>");
  server.page("/frame", "<script>window.ipc.postMessage('from frame')</script>");
  // A frame of another origin cannot use its parent's bridge to pass as it.
  server.page("/other-origin", R"(<script>
    var via = 'own';
    try { window.parent.ipc.postMessage('as parent'); via = 'parent'; } catch (e) {}
    window.ipc.postMessage('from other origin via ' + via);
  </script>)");
  server.page("/b", "<script>window.ipc.postMessage('from b')</script>");
  WebView& a = create({.url = server.url("/a")});
  WebView& b = create({.url = server.url("/b")});
  ASSERT_TRUE(wait([&] {
    return has_message("from a") && has_message("from b") && has_message("from frame") &&
           has_message("from other origin via own");
  }));
  EXPECT_EQ(message("from a")->view_id, a.id());
  EXPECT_EQ(message("from a")->sender_url, server.url("/a"));
  EXPECT_TRUE(message("from a")->main_frame);
  EXPECT_EQ(message("from frame")->view_id, a.id());
  EXPECT_EQ(message("from frame")->sender_url, server.url("/frame"));
  EXPECT_FALSE(message("from frame")->main_frame);
  EXPECT_EQ(message("from other origin via own")->sender_url, server.url("/other-origin", "localhost"));
  EXPECT_FALSE(has_message("as parent"));
  EXPECT_EQ(message("from b")->view_id, b.id());
  EXPECT_EQ(message("from b")->sender_url, server.url("/b"));
  // Only top-level navigations reach the core.
  std::ranges::sort(navigations);
  // Sorted because the two views may start loading in either order. The frames' addresses must be
  // absent.
  EXPECT_EQ(navigations, (std::vector<std::string>{server.url("/a"), server.url("/b")}));
}

TEST_F(GtkE2e, PageScriptsCannotReachTheIsolatedWorld) {
  server.page("/probe", R"(<script>
    var h = window.webkit && window.webkit.messageHandlers;
    var seen = {own: typeof window.__lumraSecret, handler: typeof (h && h.lumra)};
    try { h.lumra.postMessage({t: 'forged', u: location.href}); } catch (e) {}
    window.ipc.postMessage(JSON.stringify(seen));
  </script>)");
  // The isolated script sets its global at document start, before the page's probe runs, so
  // "undefined" in the probe means separation and not bad timing.
  create({.url = server.url("/probe"),
          .scripts = {{"window.__lumraSecret = 's3cret'; window.ipc.postMessage('isolated ready');",
                       ScriptWorld::isolated}}});
  ASSERT_TRUE(wait_message(R"({"own":"undefined","handler":"undefined"})"));
  ASSERT_TRUE(has_message("isolated ready"));
  for (const auto& m : messages) {
    EXPECT_NE(m.text, "forged");
    if (m.privileged) {
      EXPECT_EQ(m.text, "isolated ready");
    }
  }
}

TEST_F(GtkE2e, PagesCanNeitherReplaceTheBridgeNorClaimASender) {
  server.page("/forge", R"(<script>
    var fake = {postMessage: function () {}};
    try { window.ipc = fake; } catch (e) {}
    try { Object.defineProperty(window, 'ipc', {value: fake}); } catch (e) {}
    try { window.ipc.postMessage = fake.postMessage; } catch (e) {}
    try { window.ipc.postMessage.call({u: 'https://bank.test/'}, 'with another this'); } catch (e) {}
    window.ipc.postMessage(String(window.ipc === fake) + ' ' + typeof (window.webkit && window.webkit.messageHandlers));
  </script>)");
  create({.url = server.url("/forge")});
  ASSERT_TRUE(wait_message("false undefined"));
  ASSERT_TRUE(has_message("with another this"));
  // Includes the message sent with a forged object as `this`: its `u` value must not turn up as
  // the sender.
  for (const auto& m : messages) {
    EXPECT_EQ(m.sender_url, server.url("/forge"));
    EXPECT_FALSE(m.privileged);
  }
}

TEST_F(GtkE2e, ScriptResultsComeBackAsJson) {
  WebView& view = create({.html = "<p>x</p>", .scripts = {{"var hidden = 41;", ScriptWorld::isolated}}});
  ASSERT_TRUE(wait([&] { return !finished.empty(); }));
  // Each callback fills a fixed slot, so the checks do not depend on the order of the answers.
  std::vector<ScriptResult> results(4);
  int done = 0;
  view.run_script("({a: 1, b: [true, 'x'], c: null})", ScriptWorld::page, [&](ScriptResult r) {
    results[0] = std::move(r);
    ++done;
  });
  view.run_script("undefined", ScriptWorld::page, [&](ScriptResult r) {
    results[1] = std::move(r);
    ++done;
  });
  view.run_script("throw new Error('boom')", ScriptWorld::page, [&](ScriptResult r) {
    results[2] = std::move(r);
    ++done;
  });
  view.run_script("hidden + 1", ScriptWorld::isolated, [&](ScriptResult r) {
    results[3] = std::move(r);
    ++done;
  });
  ASSERT_TRUE(wait([&] { return done == 4; }));
  ASSERT_TRUE(results[0]) << results[0].error();
  EXPECT_EQ(nlohmann::json::parse(*results[0]), nlohmann::json::parse(R"({"a":1,"b":[true,"x"],"c":null})"));
  // JSON has no undefined, so it arrives as null, a success and not an error.
  EXPECT_EQ(results[1], std::string("null"));
  ASSERT_FALSE(results[2]);
  EXPECT_NE(results[2].error().find("boom"), std::string::npos);
  // `hidden` was declared only in the isolated world, so 41 + 1 shows that the script ran there
  // and sees the start script's globals.
  EXPECT_EQ(results[3], std::string("42"));
}

TEST_F(GtkE2e, NavigationsAreVettedAndNewWindowsReported) {
  server.page("/start", "<a id=l href='/cancel-me-link'>x</a>");
  server.page("/cancel-me", "never");
  server.page("/cancel-me-link", "never");
  // The fixture's navigation handler refuses every URL containing "cancel-me". Those pages exist
  // on the server, so a missing hit means the refusal worked and not that the page was unknown.
  WebView& view = create({.url = server.url("/start")});
  ASSERT_TRUE(wait([&] { return !finished.empty(); }));

  // A load the core starts is refused before its request leaves.
  view.navigate(server.url("/cancel-me"));
  // One the page starts is refused too, before its request leaves.
  view.run_script("window.open('/popup'); document.getElementById('l').click(); 1", ScriptWorld::page);
  // Three navigations are /start, the core's /cancel-me and the clicked link. The window.open call
  // is told separately, in popups, and must not add a fourth.
  ASSERT_TRUE(wait([&] { return !popups.empty() && navigations.size() >= 3; }));
  EXPECT_EQ(popups, std::vector<std::string>{server.url("/popup")});
  EXPECT_EQ(navigations, (std::vector<std::string>{server.url("/start"), server.url("/cancel-me"),
                                                   server.url("/cancel-me-link")}));
  // A later message proves the page stayed.
  view.run_script("window.ipc.postMessage(location.pathname)", ScriptWorld::page);
  // location.pathname is still "/start" only if neither refused navigation replaced the document.
  // The hit checks follow this round trip, giving a stray request time to show.
  ASSERT_TRUE(wait_message("/start")) << (messages.empty() ? "" : messages.back().text) << " url " << view.url();
  EXPECT_FALSE(server.was_hit("/cancel-me"));
  EXPECT_FALSE(server.was_hit("/cancel-me-link"));
  EXPECT_FALSE(server.was_hit("/popup"));
}

}  // namespace
}  // namespace lumra::platform::e2e
