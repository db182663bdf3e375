/*
 * Runs real WebKit views against a test server and judges ad blocking from outside, by the paths
 * the server saw and the messages the page posted. Two layers do the blocking: scripts placed in
 * the page and isolated worlds, and the engine's own request filter. Tests register their pages,
 * open a view, and wait for a sign that the page got far enough before checking that something did
 * not happen; without that wait a negative check would pass too early.
 */
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "adblock/page_script/page_script.hpp"
#include "e2e/platform/gtk_fixture.hpp"
#include "trusted_click.hpp"

namespace lumra::adblock::e2e {
namespace {

using platform::DocumentScript;
using platform::ScriptWorld;
using platform::WebViewOptions;

// Holds no character that JSON escapes, so the last test can build the expected message by joining
// strings.
constexpr const char* kSecret = "S3CR3T-e2e-7f1c";

class AdblockE2e : public platform::e2e::GtkE2e {
 protected:
  // A view showing `path` with the init script built from `inputs`, and the
  // engine's filter set to the same hosts and switch.
  platform::WebView& open(const std::string& path, PageScriptInputs inputs) {
    // Replaces a secret already in the inputs, and has to come before the script is built from
    // them.
    inputs.secret = kSecret;
    // Set before the view is created, so that the filter already holds when the first request goes
    // out.
    window->views().set_request_rules({.blocked_hosts = inputs.rules.blocked_hosts,
                                       .protection_on = inputs.protection_on});
    PageInitScript script = build_page_init_script(inputs);
    return create({.url = server.url(path),
                   .bounds = {0, 0, 400, 300},
                   .hidden = false,
                   .scripts = {DocumentScript{script.page_world, ScriptWorld::page},
                               DocumentScript{script.isolated_world, ScriptWorld::isolated}}});
  }

  // With `on` false the hosts stay in the rules, so a request that gets through shows the effect
  // of the switch and not of an empty list.
  PageScriptInputs blocking(std::vector<std::string> hosts, bool on = true) {
    PageScriptInputs in;
    in.rules.blocked_hosts = std::move(hosts);
    in.protection_on = on;
    return in;
  }

  // The blocked host is "localhost": the same server, under another name.
  std::string blocked_url(const std::string& path) const { return server.url(path, "localhost"); }

  // Turns the callback of run_script into a return value by waiting for it. The result is JSON
  // text: a string comes back with its quotes, the number 1 as "1". Failures come back as text
  // starting with "error: ", so a comparison fails with a readable message.
  std::string run(platform::WebView& view, const std::string& source, ScriptWorld world = ScriptWorld::page) {
    std::optional<platform::ScriptResult> result;
    view.run_script(source, world, [&](platform::ScriptResult r) { result = std::move(r); });
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a string.
    EXPECT_TRUE(wait([&] { return result.has_value(); }));
    if (!result || !*result) return "error: " + (result ? result->error() : std::string("no result"));
    return **result;
  }
};

// Pairs each blocked request with an allowed one of the same kind, so a test can tell blocking
// from a page that did not run. The images load from markup and the fetches from script. The
// addresses are pasted between single quotes and must not contain one.
std::string image_and_fetch_page(const std::string& blocked_img, const std::string& blocked_fetch) {
  return "<img src='" + blocked_img + "'><img src='/allowed.png'><script>"
         "fetch('" + blocked_fetch + "').then(function () { window.ipc.postMessage('blocked fetch loaded'); },"
         "  function (e) { window.ipc.postMessage('blocked fetch refused: ' + e.message); });"
         "fetch('/allowed-fetch').then(function (r) { window.ipc.postMessage('allowed fetch ' + r.status); });"
         "</script>";
}

TEST_F(AdblockE2e, RequestsToBlockedHostsNeverReachTheServer) {
  server.page("/allowed.png", "png", "image/png");
  server.page("/allowed-fetch", "ok", "text/plain");
  server.page("/page", image_and_fetch_page(blocked_url("/blocked.png"), blocked_url("/blocked-fetch")));
  open("/page", blocking({"localhost"}));
  ASSERT_TRUE(wait_message("allowed fetch 200"));
  // This exact text is the page script's own refusal; the engine's filter fails a request with a
  // different message.
  ASSERT_TRUE(wait_message("blocked fetch refused: Blocked by LUMRA"));
  // The allowed image and the finished load show that the page had its chance to make requests,
  // which gives the two negative checks below their meaning.
  ASSERT_TRUE(wait([&] { return server.was_hit("/allowed.png") && !finished.empty(); }));
  EXPECT_FALSE(server.was_hit("/blocked.png"));
  EXPECT_FALSE(server.was_hit("/blocked-fetch"));
  const platform::PageMessage* report = message(R"({"tw":"blocked","host":"localhost"})");
  ASSERT_NE(report, nullptr);
  // The block report is an ordinary page message and must not count as privileged.
  EXPECT_FALSE(report->privileged);
}

// The counterpart of the test above: it shows that "localhost" does reach the server, so the
// missing hits there come from blocking.
TEST_F(AdblockE2e, WithProtectionOffTheSameRequestsGoThrough) {
  server.page("/blocked.png", "png", "image/png");
  server.page("/blocked-fetch", "ok", "text/plain");
  server.page("/allowed.png", "png", "image/png");
  server.page("/allowed-fetch", "ok", "text/plain");
  server.page("/page", image_and_fetch_page(blocked_url("/blocked.png"), blocked_url("/blocked-fetch")));
  open("/page", blocking({"localhost"}, false));
  ASSERT_TRUE(wait_message("allowed fetch 200"));
  // Looks at server hits and not at the fetch's outcome, because the fetch crosses origins and the
  // page may be denied the answer even though the request arrived.
  ASSERT_TRUE(wait([&] { return server.was_hit("/blocked.png") && server.was_hit("/blocked-fetch"); }));
}

TEST_F(AdblockE2e, InPageHooksRefuseBlockedAddressesAndPagesSeePrivacySignals) {
  server.page("/ok.png", "png", "image/png");
  // Tries four ways of loading from script: the image's src property, setAttribute with an
  // upper-case name, XMLHttpRequest and window.open. The slice keeps the last 7 characters, the
  // length of "/ok.png", so the server's host and port stay out of the expected text.
  server.page("/page", "<script>"
                       "var img = new Image(); img.src = '/ok.png'; img.src = '" + blocked_url("/set.png") + "';"
                       "var frame = document.createElement('iframe'); frame.setAttribute('SRC', '" +
                           blocked_url("/frame") + "');"
                       "var x = new XMLHttpRequest(); x.open('GET', '" + blocked_url("/xhr") + "'); x.send();"
                       "var w = window.open('" + blocked_url("/popup") + "');"
                       "window.ipc.postMessage(JSON.stringify({src: img.src.slice(-7), frame: frame.getAttribute('src'),"
                       "  popup: w, gpc: navigator.globalPrivacyControl, dnt: navigator.doNotTrack}));"
                       "</script>");
  open("/page", blocking({"localhost"}));
  // The refused image keeps its earlier address, the frame gets no src at all, and window.open
  // returns null.
  ASSERT_TRUE(wait_message(R"({"src":"/ok.png","frame":null,"popup":null,"gpc":true,"dnt":"1"})"));
  std::size_t reports = 0;
  for (const auto& m : messages) reports += m.text == R"({"tw":"blocked","host":"localhost"})";
  // One report for each of the four refused attempts. The comparison in the loop adds 1 for a
  // match and 0 otherwise.
  EXPECT_EQ(reports, 4u);
  EXPECT_TRUE(popups.empty());
  for (const char* path : {"/set.png", "/frame", "/xhr", "/popup"}) EXPECT_FALSE(server.was_hit(path)) << path;
}

TEST_F(AdblockE2e, UserscriptFilesAreKeptFromThePage) {
  server.page("/a.user.js", "// ==UserScript==", "text/javascript");
  server.page("/B.USER.JS", "// ==UserScript==", "text/javascript");
  server.page("/plain.js", "window.ipc.postMessage('plain script ran');", "text/javascript");
  // The upper-case name with a query checks that neither hides the ending. The plain script beside
  // it must still run, so scripts as such are not stopped.
  server.page("/page", "<script src='/B.USER.JS?x=1'></script><script src='/plain.js'></script><script>"
                       "fetch('/a.user.js').then(function () { window.ipc.postMessage('userscript loaded'); },"
                       "  function () { window.ipc.postMessage('userscript refused'); });"
                       "</script>");
  open("/page", blocking({}, false));  // swallowed whatever the switch says
  ASSERT_TRUE(wait_message("userscript refused"));
  ASSERT_TRUE(wait_message("plain script ran"));
  EXPECT_FALSE(server.was_hit("/a.user.js"));
  EXPECT_FALSE(server.was_hit("/B.USER.JS"));
}

TEST_F(AdblockE2e, TheExtensionBlocksTheVideoSiteAdPathsItIsSent) {
  server.page("/watch.png", "png", "image/png");
  server.page("/pagead/x.png", "png", "image/png");
  server.page("/page", "<script>window.ipc.postMessage('ready')</script>");
  platform::WebView& view = open("/page", PageScriptInputs{});  // no in-page paths: only the extension decides
  ASSERT_TRUE(wait_message("ready"));
  // The rules with paths, as the browser sends them to running web processes.
  GVariantBuilder hosts, paths;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&paths, G_VARIANT_TYPE("a(ss)"));
  // The mixed case is deliberate: the request goes to "localhost", so the host comparison has to
  // ignore case.
  g_variant_builder_add(&paths, "(ss)", "LocalHost", "/pagead/");
  auto* web_view = WEBKIT_WEB_VIEW(find_web_view_widget());
  ASSERT_NE(web_view, nullptr);
  // The tuple holds the blocked hosts, the (host, path) pairs and the switch, in that order.
  // g_variant_new consumes both builders, so they need no clearing afterwards.
  webkit_web_context_send_message_to_all_extensions(
      webkit_web_view_get_context(web_view),
      webkit_user_message_new("lumra-rules", g_variant_new("(asa(ss)b)", &hosts, &paths, TRUE)));
  EXPECT_EQ(run(view, "1"), "1");  // a round trip behind the message
  run(view, "['" + blocked_url("/pagead/x.png") + "', '" + blocked_url("/watch.png") + "'].forEach(function (u) {"
            "  var i = new Image(); i.onload = i.onerror = function (e) { window.ipc.postMessage(e.type + ' ' + u); };"
            "  i.src = u; }); 1");
  // Both images settle (the served bytes are no real picture, so "error" either way).
  ASSERT_TRUE(wait_message("error " + blocked_url("/watch.png")));
  ASSERT_TRUE(wait_message("error " + blocked_url("/pagead/x.png")));
  // Both images come from the same host, so this hit shows that the path decides and not the host.
  EXPECT_TRUE(server.was_hit("/watch.png"));
  EXPECT_FALSE(server.was_hit("/pagead/x.png"));
}

// The switch script is run in both worlds because each has its own JavaScript globals. The two
// phases are told apart by the text of the refusal, as the request fails either way.
TEST_F(AdblockE2e, TheSiteSwitchTurnsInPageBlockingOffAndOn) {
  server.page("/page", "<script>window.ipc.postMessage('ready')</script>");
  platform::WebView& view = open("/page", blocking({"localhost"}));
  ASSERT_TRUE(wait_message("ready"));
  const std::string try_fetch = "fetch('" + blocked_url("/f") + "').then(function () { window.ipc.postMessage('went'); },"
                                "  function (e) { window.ipc.postMessage('refused: ' + e.message); }); 1";
  // Off for this site: the page no longer refuses it (the engine's filter,
  // which follows only the global switch, still stops it).
  for (auto world : {ScriptWorld::page, ScriptWorld::isolated}) run(view, site_protection_script(false, true), world);
  run(view, try_fetch);
  // Waits for a refusal in other words than the page script's, which means the request left the
  // page and was stopped further on.
  ASSERT_TRUE(wait([&] {
    for (const auto& m : messages)
      if (m.text.starts_with("refused: ") && m.text != "refused: Blocked by LUMRA") return true;
    return false;
  }));
  // Has a meaning only after the wait above: the fetch has settled by then, and the page script
  // was not the one to refuse it.
  EXPECT_EQ(message("refused: Blocked by LUMRA"), nullptr);
  // On again: the page refuses it itself.
  for (auto world : {ScriptWorld::page, ScriptWorld::isolated}) run(view, site_protection_script(true, true), world);
  run(view, try_fetch);
  ASSERT_TRUE(wait_message("refused: Blocked by LUMRA"));
  // Covers both phases, as the engine's filter stopped the first fetch and the page the second.
  EXPECT_FALSE(server.was_hit("/f"));
}

TEST_F(AdblockE2e, OneBadCosmeticSelectorDoesNotStopTheOthers) {
  server.page("/page", "<div class='ad-a'>a</div><div id='ad-b'>b</div><div class='keep'>k</div>"
                       "<div class='trail'>t</div><script>window.ipc.postMessage('loaded')</script>");
  PageScriptInputs in;
  // Three of the five are broken in ways that could spoil their neighbours in a shared style
  // sheet: an invalid selector voids a whole comma list, a trailing backslash escapes the next
  // character, and an open comment swallows what follows.
  in.rules.cosmetic = {".ad-a", "[[invalid", "#ad-b", ".x\\", ".y /*"};
  platform::WebView& view = open("/page", in);
  ASSERT_TRUE(wait_message("loaded"));
  ASSERT_TRUE(wait([&] { return !finished.empty(); }));
  const std::string probe =
      "(function () { function d(s) { return getComputedStyle(document.querySelector(s)).display; }"
      "  return [d('.ad-a'), d('#ad-b'), d('.keep'), !!document.getElementById('__tw_cosmetic')]; })()";
  // The good selectors on both sides of the first broken one hide their elements, while ".keep"
  // stays visible, so the rules did not spread.
  EXPECT_EQ(run(view, probe), R"(["none","none","block",true])");
  // Elements added later are swept too; switching protection off removes the style.
  run(view, "var late = document.createElement('div'); late.className = 'ad-a'; late.id = 'late';"
            "document.body.appendChild(late); 1");
  // Reads the element's inline style, which a style sheet would not change, so only the sweep can
  // make this true. It is polled because the sweep runs some time after the element is added.
  EXPECT_TRUE(wait([&] { return run(view, "document.getElementById('late').style.display") == R"("none")"; }));
  run(view, site_protection_script(false, true), ScriptWorld::isolated);
  // The document is shared between the worlds, so the page can see that the isolated script took
  // its style element away.
  EXPECT_EQ(run(view, "!!document.getElementById('__tw_cosmetic')"), "false");
}

// The page collects what it can find into `seen`: string globals, its own markup, and the values
// passing through JSON.stringify or an inherited toJSON. A real click then makes the isolated
// world send the secret while those traps are set.
TEST_F(AdblockE2e, PageScriptsCannotReadTheSecret) {
  // The page looks everywhere it can reach, and hooks what a careless bridge
  // would call with the secret in hand.
  server.page("/page", R"(<body style="margin:0"><div style="width:400px;height:300px">x</div><script>
    var seen = [];
    var keep = function (v) { try { seen.push(String(v)); } catch (e) {} };
    Object.prototype.toJSON = function () { keep(Object.keys(this).join() + '=' + Object.values(this).join()); return this; };
    var stringify = JSON.stringify;
    JSON.stringify = function (v) { keep(Object.values(v || {}).join()); return stringify.apply(JSON, arguments); };
    for (var k of Object.getOwnPropertyNames(window)) { try { var v = window[k]; if (typeof v === 'string') keep(v); } catch (e) {} }
    keep(typeof PW_SECRET); keep(String(window.__lumraProtectSet)); keep(document.documentElement.outerHTML);
    document.addEventListener('pointerdown', function () {
      setTimeout(function () { delete Object.prototype.toJSON; window.ipc.postMessage('seen: ' + seen.join('|')); }, 200);
    });
    window.ipc.postMessage('ready');
  </script></body>)");
  open("/page", PageScriptInputs{});
  ASSERT_TRUE(wait_message("ready"));
  // The click comes only after the page's listener is in place and the load has finished.
  ASSERT_TRUE(wait([&] { return !finished.empty(); }));
  ASSERT_TRUE(click_first_web_view(50, 50));
  // The isolated world sent the secret with the pointer notice...
  ASSERT_TRUE(wait([&] {
    // This must be seen first: it proves that the secret was really used, without which the search
    // at the end would pass for nothing.
    for (const auto& m : messages)
      if (m.privileged && m.text == std::string(R"({"tw":"pointer","button":0,"secret":")") + kSecret + "\"}") return true;
    return false;
  }));
  // The page reports 200 ms after the pointer event, which leaves time for its traps to catch a
  // late call.
  ASSERT_TRUE(wait([&] {
    for (const auto& m : messages)
      if (m.text.starts_with("seen: ")) return true;
    return false;
  }));
  // ...and nothing the page could send holds it.
  for (const auto& m : messages) {
    // Privileged messages are skipped because the pointer notice is meant to carry the secret.
    if (!m.privileged) {
      EXPECT_EQ(m.text.find(kSecret), std::string::npos) << m.text;
    }
  }
}

}  // namespace
}  // namespace lumra::adblock::e2e
