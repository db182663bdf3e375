// Back and Forward as a user meets them: the buttons are lit as the page's
// own history says, and each of the browser's own pages is an entry of
// that history that a tab leaves and comes back to like any other page,
// naming the page it really shows.
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

constexpr const char* kBack = ".navgroup .back";
constexpr const char* kForward = ".navgroup .fwd";

// A search engine on 127.0.0.1: results for the query "found words",
// nothing for any other, which gives the results page's error form.
class Engine {
 public:
  Engine() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/search" || req.get_param_value("q") != "found words") {
        res.status = 404;
        return;
      }
      std::string page = "<!DOCTYPE html><html><body>";
      for (const char* name : {"one", "two"}) {
        page += std::string("<div class=\"snippet svelte-x\"><a href=\"") + base() + "/site/" + name +
                "\"><div class=\"title search-snippet-title\" title=\"Результат " + name +
                "\"></div></a><div class=\"generic-snippet\"><div class=\"content\">Описание</div></div></div>";
      }
      res.set_content(page + "</body></html>", "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = testing::serve_in_background(server_);
  }
  ~Engine() {
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class History : public UiSession {
 protected:
  static std::string lit(const char* selector) {
    return std::string("!document.querySelector('") + selector + "').disabled";
  }
  static std::string dark(const char* selector) {
    return std::string("document.querySelector('") + selector + "').disabled";
  }
  // The active tab and the address bar both name `url`.
  bool shows(testing::LumraProcess& p, const std::string& url) {
    return eventually(p, [&](const json& s) {
      return active_tab(s)["url"] == url && s["view_model"]["url"] == url && !active_tab(s)["loading"];
    });
  }
};

TEST_F(History, BackAndForwardAreLitAsThePagesOwnHistorySaysAfterARevisit) {
  LocalSite site;
  for (const char* name : {"a", "b", "c"}) site.page(name, std::string("Страница ") + name, "<p>text</p>");
  auto p = start({site.url("a")});
  ASSERT_TRUE(shows(*p, site.url("a")));
  EXPECT_TRUE(wait_ui(*p, dark(kBack) + "&&" + dark(kForward)));
  open_typed(*p, site.url("b"), "Страница b");
  open_typed(*p, site.url("c"), "Страница c");
  // The first address again: the newest of four entries, with a past and
  // no future.
  open_typed(*p, site.url("a"), "Страница a");
  ASSERT_TRUE(shows(*p, site.url("a")));
  EXPECT_TRUE(wait_ui(*p, lit(kBack) + "&&" + dark(kForward)));

  ASSERT_TRUE(press(*p, kBack));
  ASSERT_TRUE(shows(*p, site.url("c")));
  EXPECT_TRUE(wait_ui(*p, lit(kBack) + "&&" + lit(kForward)));
  ASSERT_TRUE(press(*p, kBack));
  ASSERT_TRUE(shows(*p, site.url("b")));
  ASSERT_TRUE(press(*p, kBack));
  ASSERT_TRUE(shows(*p, site.url("a")));
  EXPECT_TRUE(wait_ui(*p, dark(kBack) + "&&" + lit(kForward)));
  ASSERT_TRUE(press(*p, kForward));
  ASSERT_TRUE(shows(*p, site.url("b")));
  finish(*p);
}

// From each of our own pages the user types a site's address: the tab,
// the bar and the saved session name the site, and Back returns to the
// page left. Each page gets a tab of its own, so the session at the end
// shows them all.
TEST_F(History, ATabLeavingOneOfOurPagesNamesTheSiteAndBackReturnsToIt) {
  LocalSite site;
  for (const char* name : {"from-ntp", "from-results", "from-error", "from-install", "from-installed"})
    site.page(name, name, "<p>site</p>");
  site.document("mark.user.js",
                "// ==UserScript==\n// @name Метка\n// @namespace e2e\n// @version 1.0\n// @match " + site.url("x") +
                    "\n// @grant none\n// ==/UserScript==\n");
  Engine engine;
  prepare_settings({{"search_engine", "own"}});
  auto p = start({"--search-base", engine.base()});

  // Leaves the page shown (whose address is `own` and which `holds`), comes
  // back to it with Back, and goes on to the site again with Forward.
  auto leave_and_return = [&](const std::string& own, const std::string& holds, const std::string& name) {
    SCOPED_TRACE(own);
    type_address(*p, site.typed(name));
    ASSERT_TRUE(shows(*p, site.url(name)));
    ASSERT_TRUE(press(*p, kBack));
    ASSERT_TRUE(shows(*p, own));
    ASSERT_TRUE(wait_tab(*p, holds));
    ASSERT_TRUE(press(*p, kForward));
    ASSERT_TRUE(shows(*p, site.url(name)));
  };
  auto new_tab = [&](std::size_t count) {
    chord({"Control_L", "t"});
    ASSERT_TRUE(eventually(*p, [count](const json& s) { return s["tabs"].size() == count; }));
  };

  ASSERT_TRUE(wait_tab(*p, "document.getElementById('q')!==null"));
  leave_and_return("lumra://newtab", "document.getElementById('q')!==null", "from-ntp");

  new_tab(2);
  type_address(*p, "found words");
  ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('.res a.title').length===2"));
  leave_and_return("lumra://search?q=found+words", "document.querySelectorAll('.res a.title').length===2",
                   "from-results");

  new_tab(3);
  type_address(*p, "lost words");
  const std::string error = "document.body.innerText.includes('Не удалось получить результаты')";
  ASSERT_TRUE(wait_tab(*p, error));
  leave_and_return("lumra://search?q=lost+words", error, "from-error");

  new_tab(4);
  type_address(*p, site.typed("mark.user.js"));
  const std::string install = "!!document.getElementById('go')&&document.title==='Установка скрипта'";
  ASSERT_TRUE(wait_tab(*p, install));
  leave_and_return("lumra://userscript", install, "from-install");
  ASSERT_TRUE(press(*p, kBack));
  ASSERT_TRUE(shows(*p, "lumra://userscript"));
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  const std::string installed = "document.body.innerText.includes('Скрипт установлен')";
  ASSERT_TRUE(wait_tab(*p, installed));
  leave_and_return("lumra://userscript-installed", installed, "from-installed");

  finish(*p);
  const json session = json::parse(testing::read_file(data() / "session.json"), nullptr, false);
  std::vector<std::string> saved;
  for (const json& t : session.value("tabs", json::array())) saved.push_back(t.value("url", ""));
  EXPECT_EQ(saved, (std::vector<std::string>{site.url("from-ntp"), site.url("from-results"), site.url("from-error"),
                                             site.url("from-installed")}))
      << session.dump();
}

}  // namespace
}  // namespace lumra::e2e
