// A userscript's network request in the real program: the page is served on
// 127.0.0.1, opened from the address bar, and a real click starts the
// script's requests (and stops one); the answer is read back from the page
// and the local servers tell what reached them.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/http_serve.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Fixture for the request tests. A test binds its servers first, because the script text carries
// their ports, then writes the script into the profile, starts the program and loads the page in a
// second tab.
class GmRequests : public UiSession {
 protected:
  // `header` goes in straight before the closing marker, so each of its lines must bring its own
  // "\n"; without the last one the marker would join the preceding line. `code` gets its newline
  // here.
  void add_script(const std::string& file, const std::string& header, const std::string& code) {
    fs::create_directories(data() / "userscripts");
    testing::write_file(data() / "userscripts" / file,
                        "// ==UserScript==\n" + header + "// ==/UserScript==\n" + code + "\n");
  }
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
  // A real click on "+"; true once the new second tab is the active one.
  bool open_second_tab(testing::LumraProcess& p) {
    // A failed click skips the wait. The condition assumes a session that begins with one tab: the
    // new one makes two, and index 1, counted from zero, is the new one.
    return press(p, testid("new-tab")) &&
           eventually(p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; });
  }
};

TEST_F(GmRequests, AnAllowedHostAnswersAndAnotherIsRefused) {
  // The host the script may reach, counting every request that arrives.
  httplib::Server api;
  // Atomic because the handler raises it on a server thread while the test thread reads it.
  std::atomic<int> hits{0};
  api.Get("/data", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    res.set_content("секрет " + req.get_header_value("X-Asked"), "text/plain; charset=utf-8");
  });
  // The system picks a free port, so a fixed one can't collide with another process. Binding comes
  // before the script is written, since both addresses below need the number.
  const int port = api.bind_to_any_port("127.0.0.1");
  auto serving = testing::serve_in_background(api);
  const std::string allowed = "http://127.0.0.1:" + std::to_string(port) + "/data";
  const std::string outside = "http://localhost:" + std::to_string(port) + "/data";

  LocalSite site;
  site.document("main",
                "<!DOCTYPE html><html><head><title>Запросы</title></head><body>"
                "<button id=\"go\" style=\"display:block;width:240px;height:80px\">Запросить</button></body></html>");
  // `json(...).dump()` turns an address into a quoted JavaScript literal. Results go through
  // `unsafeWindow` so that the page's own `window` shows them to the test. `data-ready` is set
  // last, after the listener is attached, so a click made once it appears can't be lost.
  add_script("net.user.js",
             "// @name Сеть\n// @namespace e2e\n// @match http://*/main\n// @grant GM_xmlhttpRequest\n"
             "// @connect 127.0.0.1\n",
             "document.getElementById('go').addEventListener('click',function(){"
             "GM_xmlhttpRequest({url:" + json(allowed).dump() + ",headers:{'X-Asked':'yes'},"
             "onload:function(r){unsafeWindow.got=[r.status,r.responseText,r.responseURL];},"
             "onerror:function(r){unsafeWindow.got=['error',r.error];}});"
             "GM_xmlhttpRequest({url:" + json(outside).dump() + ","
             "onload:function(r){unsafeWindow.refused=['loaded',r.responseText];},"
             "onerror:function(r){unsafeWindow.refused=['error',r.error];}});"
             "});"
             "document.documentElement.setAttribute('data-ready','1');");
  auto p = start();
  ASSERT_TRUE(open_second_tab(*p));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  // Both outcomes must be in before the hit count is read; otherwise a count of 1 could just mean
  // that the second request was still on its way.
  ASSERT_TRUE(wait_tab(*p, "window.got!==undefined&&window.refused!==undefined"));
  // The "yes" comes from the script's X-Asked header, echoed by the handler after "секрет ", so
  // this one value shows that the header went out and the UTF-8 body came back whole.
  EXPECT_EQ(tab(*p, "window.got"), json::array({200, "секрет yes", allowed}));
  EXPECT_EQ(tab(*p, "window.refused"), json::array({"error", "домен не разрешён в @connect"}));
  EXPECT_EQ(hits.load(), 1) << "the refused request never left the browser";
  finish(*p);
  // `stop()` has to precede `join()`: the background thread serves until it is told to stop.
  // Joining here also ends the handler's use of the local counter before it goes out of scope.
  api.stop();
  serving.join();
}

TEST_F(GmRequests, TheTabsCookiesGoAlongWhenTheSettingAllowsThem) {
  httplib::Server api;
  // Echoes the Cookie header after a fixed prefix, so a request without cookies would give a bare
  // "cookie:" instead of "cookie:sid=42".
  api.Get("/data", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie:" + req.get_header_value("Cookie"), "text/plain");
  });
  // Another port than the page's, but the same host. Cookies are not kept apart by port, so the
  // `sid` set by the page applies to this server too.
  const int port = api.bind_to_any_port("127.0.0.1");
  auto serving = testing::serve_in_background(api);
  const std::string allowed = "http://127.0.0.1:" + std::to_string(port) + "/data";

  LocalSite site;
  site.document("main",
                "<!DOCTYPE html><html><head><title>Cookie</title><script>document.cookie='sid=42; path=/';</script>"
                "</head><body><button id=\"go\" style=\"display:block;width:240px;height:80px\">Запросить</button>"
                "</body></html>");
  add_script("net.user.js",
             "// @name Сеть\n// @namespace e2e\n// @match http://*/main\n// @grant GM_xmlhttpRequest\n"
             "// @connect 127.0.0.1\n",
             "document.getElementById('go').addEventListener('click',function(){"
             "GM_xmlhttpRequest({url:" + json(allowed).dump() + ","
             "onload:function(r){unsafeWindow.got=r.responseText;},"
             "onerror:function(r){unsafeWindow.got='error '+r.error;}});"
             "});"
             "document.documentElement.setAttribute('data-ready','1');");
  prepare_settings({{"userscripts_cookies", true}});
  auto p = start();
  ASSERT_TRUE(open_second_tab(*p));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));
  // Confirms that the page holds the cookie before the click, so a cookie that was never set fails
  // here and not as a wrong answer from the request.
  ASSERT_TRUE(wait_tab(*p, "document.cookie.indexOf('sid=42')>=0"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.got!==undefined"));
  EXPECT_EQ(tab(*p, "window.got"), "cookie:sid=42");
  finish(*p);
  api.stop();
  serving.join();
}

// Waits for `done` with a generous limit, for what only a server sees.
bool within(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  // The condition is tested before the clock, so one that already holds returns at once, and one
  // that comes true during the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A request redirected to another site carries that site's cookies, set
// there by an earlier page load in the same tab, and the first site's stay
// with the first site. The script runs by a look-ahead expression, which
// only the toolkit's matcher reads: the browser takes its request all the
// same.
TEST_F(GmRequests, ARedirectedRequestCarriesTheCookiesOfTheSiteItLandsOn) {
  // Guards both strings, which are written on server threads and read by the test. Their starting
  // text tells a server that was never asked from one asked without a cookie, which would leave an
  // empty string.
  std::mutex mutex;
  std::string near_seen = "(not reached)", far_seen = "(not reached)";
  httplib::Server far_api;
  far_api.Get("/final", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    far_seen = req.get_header_value("Cookie");
    res.set_content("final:" + far_seen, "text/plain");
  });
  const int far_port = far_api.bind_to_any_port("127.0.0.2");
  auto far_serving = testing::serve_in_background(far_api);
  const std::string final_url = "http://127.0.0.2:" + std::to_string(far_port) + "/final";
  httplib::Server near_api;
  near_api.Get("/away", [&](const httplib::Request& req, httplib::Response& res) {
    {
      // The lock covers just the write to `near_seen`; `final_url` is fixed before this server
      // starts and needs none.
      std::lock_guard lock(mutex);
      near_seen = req.get_header_value("Cookie");
    }
    res.set_redirect(final_url);
  });
  const int near_port = near_api.bind_to_any_port("127.0.0.1");
  auto near_serving = testing::serve_in_background(near_api);
  const std::string start_url = "http://127.0.0.1:" + std::to_string(near_port) + "/away";

  LocalSite site;
  LocalSite far_site("127.0.0.2");
  far_site.document("set",
                    "<!DOCTYPE html><html><head><title>Там</title><script>document.cookie='far=2; path=/';</script>"
                    "</head><body>там</body></html>");
  site.document("main",
                "<!DOCTYPE html><html><head><title>Здесь</title><script>document.cookie='near=1; path=/';</script>"
                "</head><body><button id=\"go\" style=\"display:block;width:240px;height:80px\">Запросить</button>"
                "</body></html>");
  add_script("net.user.js",
             "// @name Сеть\n// @namespace e2e\n// @include /^http:\\/\\/127\\.0\\.0\\.1:\\d+\\/main(?![\\w/])/\n"
             "// @grant GM_xmlhttpRequest\n// @connect 127.0.0.1\n// @connect 127.0.0.2\n",
             "document.getElementById('go').addEventListener('click',function(){"
             "GM_xmlhttpRequest({url:" + json(start_url).dump() + ","
             "onload:function(r){unsafeWindow.got=[r.responseText,r.responseURL];},"
             "onerror:function(r){unsafeWindow.got=['error',r.error];}});"
             "});"
             "document.documentElement.setAttribute('data-ready','1');");
  prepare_settings({{"userscripts_cookies", true}});
  auto p = start();
  ASSERT_TRUE(open_second_tab(*p));
  // Visited first to plant `far=2`; the tab then moves on to the page with the button.
  open_address(*p, far_site.url("set"));
  ASSERT_TRUE(wait_tab(*p, "document.cookie.indexOf('far=2')>=0"));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));
  ASSERT_TRUE(wait_tab(*p, "document.cookie.indexOf('near=1')>=0"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.got!==undefined"));
  // The path is /away, then the redirect, then /final, which echoes its Cookie header. The body
  // therefore shows what the second hop carried, and `responseURL` is the landing address, not the
  // one requested.
  EXPECT_EQ(tab(*p, "window.got"), json::array({"final:far=2", final_url}));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(near_seen, "near=1");
    EXPECT_EQ(far_seen, "far=2") << "only the final site's own cookie";
  }
  finish(*p);
  for (auto* server : {&near_api, &far_api}) server->stop();
  near_serving.join();
  far_serving.join();
}

// A script's abort() reaches the browser, which stops the transfer: the
// server of an endless answer sees its connection closed.
TEST_F(GmRequests, AnAbortedRequestStopsAtTheServer) {
  httplib::Server api;
  std::atomic<bool> sending{false}, closed{false};
  // Not a text type: the server writes each piece at once instead of
  // gathering it into a compressed stream.
  api.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    // The provider is called again after each `true` and never marks the stream as done, so the
    // answer has no end of its own: 1024 bytes, a 20 ms pause, and again.
    res.set_chunked_content_provider(
        "application/octet-stream",
        [&](std::size_t, httplib::DataSink& sink) {
          const std::string chunk(1024, 'x');
          // A failed write returns false, which ends the stream as unsuccessful and so leads to
          // `closed` below.
          if (!sink.write(chunk.data(), chunk.size())) return false;
          sending = true;
          std::this_thread::sleep_for(20ms);
          return true;
        },
        // Ended before its end: the client went away.
        [&](bool success) {
          if (!success) closed = true;
        });
  });
  const int port = api.bind_to_any_port("127.0.0.1");
  auto serving = testing::serve_in_background(api);
  const std::string endless = "http://127.0.0.1:" + std::to_string(port) + "/endless";

  LocalSite site;
  site.document("main",
                "<!DOCTYPE html><html><head><title>Прервать</title></head><body>"
                "<button id=\"go\" style=\"display:block;width:240px;height:80px\">Запросить</button>"
                "<button id=\"stop\" style=\"display:block;width:240px;height:80px\">Прервать</button></body></html>");
  // `req` lives outside the click handler so that the second button can abort the request begun by
  // the first. Each way of ending writes its own value to `ended`, and a later callback would
  // overwrite an earlier one.
  add_script("net.user.js",
             "// @name Сеть\n// @namespace e2e\n// @match http://*/main\n// @grant GM_xmlhttpRequest\n"
             "// @connect 127.0.0.1\n",
             "var req=null;"
             "document.getElementById('go').addEventListener('click',function(){"
             "req=GM_xmlhttpRequest({url:" + json(endless).dump() + ","
             "onprogress:function(){unsafeWindow.flowing=true;},"
             "onabort:function(){unsafeWindow.ended='abort';},"
             "onload:function(){unsafeWindow.ended='load';},"
             "onerror:function(r){unsafeWindow.ended='error '+r.error;}});"
             "});"
             "document.getElementById('stop').addEventListener('click',function(){req.abort();});"
             "document.documentElement.setAttribute('data-ready','1');");
  auto p = start();
  ASSERT_TRUE(open_second_tab(*p));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  // Progress seen by the script means that the transfer is under way, so the abort interrupts a
  // running answer and not a request still waiting to begin.
  ASSERT_TRUE(wait_tab(*p, "window.flowing===true"));
  EXPECT_TRUE(sending.load());
  EXPECT_FALSE(closed.load());
  ASSERT_TRUE(press_in_tab(*p, "#stop"));
  ASSERT_TRUE(wait_tab(*p, "window.ended!==undefined"));
  EXPECT_EQ(tab(*p, "window.ended"), "abort");
  // Polled because the script can hear of the abort before the server notices the lost connection.
  EXPECT_TRUE(within([&] { return closed.load(); })) << "the browser closed the connection";
  // Read again after the connection has closed: a late load or error callback would have replaced
  // "abort" by now.
  EXPECT_EQ(tab(*p, "window.ended"), "abort") << "the browser's last answer changes nothing";
  finish(*p);
  api.stop();
  serving.join();
}

}  // namespace
}  // namespace lumra::e2e
