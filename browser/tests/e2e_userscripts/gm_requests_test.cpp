// A userscript's network request in the real program: the page is served on
// 127.0.0.1, opened from the address bar, and a real click starts the
// script's requests; the answer is read back from the page and the local
// server counts what reached it.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/http_serve.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GmRequests : public UiSession {
 protected:
  void add_script(const std::string& file, const std::string& header, const std::string& code) {
    fs::create_directories(data() / "userscripts");
    testing::write_file(data() / "userscripts" / file,
                        "// ==UserScript==\n" + header + "// ==/UserScript==\n" + code + "\n");
  }
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
};

TEST_F(GmRequests, AnAllowedHostAnswersAndAnotherIsRefused) {
  // The host the script may reach, counting every request that arrives.
  httplib::Server api;
  std::atomic<int> hits{0};
  api.Get("/data", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    res.set_content("секрет " + req.get_header_value("X-Asked"), "text/plain; charset=utf-8");
  });
  const int port = api.bind_to_any_port("127.0.0.1");
  auto serving = testing::serve_in_background(api);
  const std::string allowed = "http://127.0.0.1:" + std::to_string(port) + "/data";
  const std::string outside = "http://localhost:" + std::to_string(port) + "/data";

  LocalSite site;
  site.document("main",
                "<!DOCTYPE html><html><head><title>Запросы</title></head><body>"
                "<button id=\"go\" style=\"display:block;width:240px;height:80px\">Запросить</button></body></html>");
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
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.got!==undefined&&window.refused!==undefined"));
  EXPECT_EQ(tab(*p, "window.got"), json::array({200, "секрет yes", allowed}));
  EXPECT_EQ(tab(*p, "window.refused"), json::array({"error", "домен не разрешён в @connect"}));
  EXPECT_EQ(hits.load(), 1) << "the refused request never left the browser";
  finish(*p);
  api.stop();
  serving.join();
}

TEST_F(GmRequests, TheTabsCookiesGoAlongWhenTheSettingAllowsThem) {
  httplib::Server api;
  api.Get("/data", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie:" + req.get_header_value("Cookie"), "text/plain");
  });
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
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  open_address(*p, site.url("main"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-ready')==='1'"));
  ASSERT_TRUE(wait_tab(*p, "document.cookie.indexOf('sid=42')>=0"));

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.got!==undefined"));
  EXPECT_EQ(tab(*p, "window.got"), "cookie:sid=42");
  finish(*p);
  api.stop();
  serving.join();
}

}  // namespace
}  // namespace lumra::e2e
