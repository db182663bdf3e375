#include <httplib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_ui/ui_fixture.hpp"
#include "e2e_ui/x_input.hpp"
#include "window_class.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// A site on 127.0.0.1 that answers with exactly the headers a test gives
// and keeps every request line it saw (path and query).
class LoggingSite {
 public:
  struct Answer {
    std::string body;
    std::string content_type = "text/html";
    std::string location{};  // a 302 to here when set
  };

  LoggingSite() {
    // One request per connection, and spare connections the engine never
    // uses must not hold up the server's stop.
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(0, 300000);
    server_.set_keep_alive_timeout(1);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      std::string target = req.path;
      if (!req.params.empty()) {
        // httplib splits the query; the raw target keeps its order and spelling.
        const auto q = req.target.find('?');
        if (q != std::string::npos) target += req.target.substr(q);
      }
      seen_.push_back(target);
      auto it = answers_.find(req.path);
      if (it == answers_.end()) {
        res.status = 404;
        return;
      }
      if (!it->second.location.empty()) {
        res.status = 302;
        res.set_header("Location", it->second.location);
        return;
      }
      res.set_content(it->second.body, it->second.content_type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
    // A stop before the listener runs would be lost and the join would hang.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  ~LoggingSite() {
    server_.stop();
    thread_.join();
  }

  void answer(const std::string& path, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(a);
  }
  [[nodiscard]] std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  [[nodiscard]] std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> seen_;
};

class PagesE2e : public UiSession {
 protected:
  // A point of the window at fractions (fx, fy) of the active tab's area,
  // which fills the window below and right of the chrome.
  static std::pair<double, double> in_tab(testing::LumraProcess& p, double fx, double fy) {
    const json tab = ask(p, {{"op", "script"}, {"target", "tab"}, {"source", "[window.innerWidth, window.innerHeight]"}})["result"];
    const json window = ui(p, "[window.innerWidth, window.innerHeight]");
    if (!tab.is_array() || !window.is_array()) {
      ADD_FAILURE() << "no sizes: " << tab.dump() << " " << window.dump();
      return {-1, -1};
    }
    const double w = tab[0].get<double>(), h = tab[1].get<double>();
    return {window[0].get<double>() - w + w * fx, window[1].get<double>() - h + h * fy};
  }
  static bool saw(const LoggingSite& site, const std::string& target) {
    const std::vector<std::string> now = site.seen();
    return std::find(now.begin(), now.end(), target) != now.end();
  }

  // The title of the tab at `url` once it shows `expected`; the last title
  // seen when it never does. A second start of the profile brings the saved
  // tabs back beside the address's, so the tab is found by its address. The
  // title arrives on its own, after or before the load ends, so the wait is
  // for the text itself.
  static std::string title_at(testing::LumraProcess& p, const std::string& url, const std::string& expected) {
    const auto tab_at = [&](const json& st) -> const json* {
      for (const json& tab : st["tabs"])
        if (tab["url"] == url) return &tab;
      return nullptr;
    };
    const json s = wait_state(p, [&](const json& st) {
      const json* tab = tab_at(st);
      return tab != nullptr && (*tab)["title"] == expected;
    });
    const json* tab = tab_at(s);
    return tab == nullptr || !(*tab)["title"].is_string() ? std::string() : (*tab)["title"].get<std::string>();
  }
};

TEST_F(PagesE2e, PagesThatNameNoEncodingAreReadAsUtf8AndDeclaredOnesKeepTheirs) {
  LoggingSite site;
  // Neither a charset in the header nor a meta tag.
  site.answer("/plain", {"<html><head><title>Привет, мир</title></head><body>текст</body></html>"});
  // "Тест" in windows-1251, declared by the header.
  site.answer("/declared",
              {"<html><head><title>\xD2\xE5\xF1\xF2</title></head><body></body></html>", "text/html; charset=windows-1251"});
  struct Case {
    std::string url;
    std::string title;
  };
  for (const Case& c : {Case{site.url("/plain"), "Привет, мир"}, Case{site.url("/declared"), "Тест"}}) {
    SCOPED_TRACE(c.url);
    auto p = start({c.url});
    EXPECT_EQ(title_at(*p, c.url, c.title), c.title);
    finish(*p);
  }
}

TEST_F(PagesE2e, EachProfilesWindowCarriesItsOwnApplicationId) {
  auto p = start({"--profile", "work"});
  ASSERT_EQ(state(*p)["profile"], "work");
  const std::optional<WindowClass> cls = main_window_class();
  ASSERT_TRUE(cls) << "no top-level window of the program with a class";
  EXPECT_EQ(cls->res_name, "lumra-work");
  EXPECT_EQ(cls->res_class, "Lumra-work");
  finish(*p);
}

// No request of the page's own ever reaches the server with a tracking
// parameter: the link the user clicks and the redirect are cleaned before
// their requests leave.
TEST_F(PagesE2e, PageStartedNavigationsAreCleanedBeforeTheirRequestLeaves) {
  LoggingSite site;
  // The link covers the whole page, so a click anywhere in the tab hits it.
  site.answer("/links", {"<html><head><title>links</title></head><body style='margin:0'>"
                         "<a id=go href='/target?utm_source=x&keep=1' style='position:fixed;inset:0;display:block'>"
                         "go</a></body></html>"});
  site.answer("/target", {"<html><head><title>target</title></head><body>target</body></html>"});
  site.answer("/jump", {"", "text/html", "/target?utm_source=r&keep=1"});
  const std::string cleaned = site.url("/target?keep=1");

  auto p = start({site.url("/links")});
  ASSERT_EQ(title_at(*p, site.url("/links"), "links"), "links");
  const auto [x, y] = in_tab(*p, 0.5, 0.5);
  XInput hand;
  ASSERT_TRUE(hand.ok());
  ASSERT_TRUE(hand.click(x, y));
  EXPECT_EQ(title_at(*p, cleaned, "target"), "target");

  // A server redirect of the tab's own load to a tracking address.
  ask(*p, {{"op", "script"}, {"target", "tab"}, {"source", "location.href='/jump'"}});
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const std::vector<std::string> now = site.seen();
    return !s["tabs"].empty() && s["tabs"][0]["url"] == cleaned && s["tabs"][0]["loading"] == false &&
           std::find(now.begin(), now.end(), "/jump") != now.end() &&
           std::count(now.begin(), now.end(), "/target?keep=1") >= 2;
  }));
  finish(*p);

  const std::vector<std::string> seen = site.seen();
  for (const std::string& target : seen) EXPECT_EQ(target.find("utm_"), std::string::npos) << target;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "/jump"), seen.end());
}

// On a page with frames the click tells the frame: one inside a frame
// stays that frame's own (it is not the tab's navigation), one on the page
// itself is cleaned before its request leaves.
TEST_F(PagesE2e, OnAPageWithFramesAClickIsJudgedByWhereItLanded) {
  LoggingSite site;
  site.answer("/framed", {"<html><head><title>framed</title></head><body style='margin:0'>"
                          "<a href='/target?utm_source=m&keep=1' style='position:fixed;left:0;top:0;width:100%;"
                          "height:50%;display:block'>top</a><iframe src='/inner' style='position:fixed;left:0;"
                          "top:50%;width:100%;height:50%;border:0'></iframe></body></html>"});
  site.answer("/inner", {"<html><body style='margin:0'><a href='/inner-target?utm_source=f' "
                         "style='position:fixed;inset:0;display:block'>inner</a></body></html>"});
  site.answer("/inner-target", {"<html><body>inner target</body></html>"});
  site.answer("/target", {"<html><head><title>target</title></head><body>target</body></html>"});
  const std::string framed = site.url("/framed");

  auto p = start({framed});
  ASSERT_EQ(title_at(*p, framed, "framed"), "framed");
  ASSERT_TRUE(eventually(*p, [&](const json&) { return saw(site, "/inner"); }));
  // The frame's link takes clicks once its document is in place, a moment
  // after the server answered.
  const auto frame_ready = [&](const json&) {
    const json r = ask(*p, {{"op", "script"}, {"target", "tab"},
                            {"source", "(function(){var f=document.querySelector('iframe');var d=f&&f.contentDocument;"
                                       "return !!(d&&d.readyState==='complete'&&d.querySelector('a'));})()"}});
    return r.value("result", json()) == true;
  };
  ASSERT_TRUE(eventually(*p, frame_ready));
  XInput hand;
  ASSERT_TRUE(hand.ok());

  const auto [fx, fy] = in_tab(*p, 0.5, 0.75);
  ASSERT_TRUE(hand.click(fx, fy));
  ASSERT_TRUE(eventually(*p, [&](const json&) { return saw(site, "/inner-target?utm_source=f"); }));
  EXPECT_EQ(state(*p)["tabs"][0]["url"], framed);

  const auto [tx, ty] = in_tab(*p, 0.5, 0.25);
  ASSERT_TRUE(hand.click(tx, ty));
  EXPECT_EQ(title_at(*p, site.url("/target?keep=1"), "target"), "target");
  finish(*p);
  EXPECT_FALSE(saw(site, "/target?utm_source=m&keep=1"));
}

// A web page cannot open our own pages, whose documents the browser
// trusts: neither in a frame nor in its tab, by any address of ours.
TEST_F(PagesE2e, AWebPageOpensNoneOfOurPagesInItsTabOrInAFrame) {
  LoggingSite site;
  site.answer("/framer", {"<html><head><title>framer</title></head><body>"
                          "<iframe id=f src='lumra://newtab'></iframe><p id=mine>своя</p></body></html>"});
  const std::string framer = site.url("/framer");
  const auto refusals = [&](const std::string& address) {
    const std::string log = testing::read_file(data() / "logs" / "lumra.log");
    const std::string line = "отклонён: " + address;
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  };
  const auto in_tab_page = [](testing::LumraProcess& p, const std::string& source) {
    return ask(p, {{"op", "script"}, {"target", "tab"}, {"source", source}}).value("result", json());
  };

  auto p = start({framer});
  ASSERT_EQ(title_at(*p, framer, "framer"), "framer");
  const std::string frame_loaded = "document.getElementById('f').contentDocument === null";
  ASSERT_TRUE(eventually(*p, [&](const json&) { return refusals("lumra://newtab") >= 1 || in_tab_page(*p, frame_loaded) == true; }));
  // The frame stayed an empty document of the page's own, not ours.
  EXPECT_EQ(in_tab_page(*p, "(function(){var d=document.getElementById('f').contentDocument;"
                            "return !!d && d.body !== null && d.body.children.length === 0;})()"),
            true);

  for (const std::string address : {"lumra://ui/", "lumra://newtab"}) {
    SCOPED_TRACE(address);
    const std::size_t before = refusals(address);
    (void)in_tab_page(*p, "location.href=" + json(address).dump() + ";0");
    // Either the refusal or the tab leaving the page ends the wait.
    ASSERT_TRUE(eventually(*p, [&](const json& s) { return refusals(address) > before || s["tabs"][0]["url"] != framer; }));
    // The same document still shows in the tab.
    EXPECT_EQ(in_tab_page(*p, "document.getElementById('mine') !== null"), true);
    const json s = state(*p);
    EXPECT_EQ(s["tabs"].size(), 1u);
    EXPECT_EQ(s["tabs"][0]["url"], framer);
    EXPECT_EQ(s["tabs"][0]["title"], "framer");
  }
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
