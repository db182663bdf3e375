// Searches typed as a user types them, answered by a stand-in engine on
// 127.0.0.1, and the new-tab page's tiles and quick-site editor.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// The engine's result page and the sites its results lead to, on one
// local server. Result pages wait until the test lets them through, so the
// loading page can be seen first.
class StandInEngine {
 public:
  StandInEngine() {
    server_.Get("/search", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      asked_ = true;
      ++searches_;
      changed_.notify_all();
      changed_.wait_for(lock, 60s, [this] { return released_; });
      res.set_content(results_page(), "text/html; charset=utf-8");
    });
    server_.Get("/file.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"notes.bin\"");
      res.set_content(std::string(2048, 'n'), "application/octet-stream");
    });
    server_.Get("/site/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        visited_.push_back(req.path);
      }
      res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Сайт " + std::string(req.matches[1]) +
                          "</title></head><body><p>Найденная страница.</p></body></html>",
                      "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~StandInEngine() {
    release();
    server_.stop();
    thread_.join();
  }

  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool wait_asked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [this] { return asked_; });
  }
  int searches() {
    std::lock_guard lock(mutex_);
    return searches_;
  }
  std::vector<std::string> visited() {
    std::lock_guard lock(mutex_);
    return visited_;
  }

 private:
  std::string results_page() const {
    std::string page = "<!DOCTYPE html><html><body>";
    for (const char* name : {"one", "two"}) {
      page += std::string("<div class=\"snippet svelte-x\"><a href=\"") + base() + "/site/" + name +
              "\"><div class=\"title search-snippet-title\" title=\"Результат " + name +
              "\"></div></a><div class=\"generic-snippet\"><div class=\"content\">Описание " + name +
              "</div></div></div>";
    }
    return page + "</body></html>";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
  int searches_ = 0;
  std::vector<std::string> visited_;
};

class SearchPages : public UiSession {
 protected:
  // The screen shows the active tab's page: its top left corner (where no
  // content and no particle is drawn) has the page's background colour.
  bool wait_page_on_screen(testing::LumraProcess& p) {
    const json rgb = tab(p, "getComputedStyle(document.body).backgroundColor.match(/\\d+/g).slice(0,3).map(Number)");
    const json s = state(p);
    const json& bounds = s["tabs"][s["active"].get<std::size_t>()]["bounds"];
    if (!rgb.is_array() || !bounds.is_object()) return false;
    const int x = static_cast<int>(bounds["x"].get<double>()) + 3, y = static_cast<int>(bounds["y"].get<double>()) + 3;
    std::optional<std::array<std::uint8_t, 3>> seen;
    for (int i = 0; i < 600; ++i) {
      seen = x_server().pixel(x, y);
      // Within a step of rounding: pages painted in software land one
      // unit off in a channel now and then.
      const auto near = [&](int c) { return std::abs(static_cast<int>((*seen)[c]) - rgb[c].get<int>()) <= 2; };
      if (seen && near(0) && near(1) && near(2)) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the tab's page never showed on the screen: want " << rgb.dump() << " at " << x << "," << y
                  << ", seen " << (seen ? json(*seen).dump() : "nothing");
    return false;
  }
  // Types `text` into the new-tab page's box with a real click and keys,
  // and presses Enter once the box holds all of it.
  void type_into_new_tab_box(testing::LumraProcess& p, const std::string& text) {
    ASSERT_TRUE(wait_tab(p, "document.getElementById('q')!==null"));
    ASSERT_TRUE(wait_page_on_screen(p));
    press_in_tab(p, "#q");
    ASSERT_TRUE(wait_tab(p, "document.activeElement===document.getElementById('q')"));
    keys(text);
    ASSERT_TRUE(wait_tab(p, "document.getElementById('q').value===" + json(text).dump()));
    key("Return");
  }
  // A real click at the middle of an element of the active tab's page.
  void type_into_address_bar(testing::LumraProcess& p, const std::string& text) {
    const std::string field = "document.querySelector('[data-testid=address]')";
    ASSERT_TRUE(wait_ui(p, shown(testid("address"))));
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field));
    keys(text);
    ASSERT_TRUE(wait_ui(p, field + ".value===" + json(text).dump()));
    key("Return");
  }
};

TEST_F(SearchPages, ATypedSearchShowsTheLoadingPageThenResultsAndAResultOpens) {
  StandInEngine engine;
  prepare_settings({{"search_engine", "own"}});
  auto p = start({"--search-base", engine.base()});
  type_into_address_bar(*p, "lumra search");

  // The tab is on the loading page while the engine has not answered.
  ASSERT_TRUE(engine.wait_asked());
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& t = s["tabs"][s["active"].get<std::size_t>()];
    return t["url"] == "lumra://search?q=lumra+search" && t["title"] == "Поиск: lumra search" && t["loading"] == true;
  }));
  EXPECT_TRUE(wait_tab(*p, "document.body.innerText.includes('Ищем: lumra search')"));

  engine.release();
  ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('.res a.title').length===2"));
  EXPECT_EQ(tab(*p, "document.querySelector('.res a.title').textContent"), "Результат one");
  EXPECT_EQ(tab(*p, "document.querySelector('.meta').textContent"), "найдено 2 · поиск LUMRA");
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][s["active"].get<std::size_t>()]["loading"] == false; }));

  ASSERT_TRUE(wait_page_on_screen(*p));
  press_in_tab(*p, ".res:nth-child(2) a.title");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const json& t = s["tabs"][s["active"].get<std::size_t>()];
    return t["url"] == engine.base() + "/site/two" && t["title"] == "Сайт two";
  }));
  EXPECT_EQ(engine.visited(), std::vector<std::string>{"/site/two"});
  finish(*p);
}

// The results page is an entry of the tab's history: Back from a result
// shows it again, without asking the engine a second time.
TEST_F(SearchPages, BackFromAResultShowsTheResultsAgain) {
  StandInEngine engine;
  engine.release();
  prepare_settings({{"search_engine", "own"}});
  auto p = start({"--search-base", engine.base()});
  type_into_address_bar(*p, "lumra search");
  ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('.res a.title').length===2"));
  ASSERT_TRUE(wait_page_on_screen(*p));
  press_in_tab(*p, ".res:nth-child(1) a.title");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const json& t = s["tabs"][s["active"].get<std::size_t>()];
    return t["url"] == engine.base() + "/site/one" && t["loading"] == false;
  }));
  ASSERT_TRUE(wait_ui(*p, "!document.querySelector('.navgroup .back').disabled"));
  press(*p, ".navgroup .back");
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& t = s["tabs"][s["active"].get<std::size_t>()];
    return t["url"] == "lumra://search?q=lumra+search" && s["view_model"]["url"] == t["url"];
  }));
  ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('.res a.title').length===2"));
  EXPECT_EQ(tab(*p, "document.querySelector('.res a.title').textContent"), "Результат one");
  EXPECT_EQ(engine.searches(), 1);
  finish(*p);
}

TEST_F(SearchPages, TheNewTabPagesSearchBoxShowsTheResultsPage) {
  StandInEngine engine;
  engine.release();
  prepare_settings({{"search_engine", "own"}});
  auto p = start({"--search-base", engine.base()});
  type_into_new_tab_box(*p, "new tab words");
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["url"] == "lumra://search?q=new+tab+words";
  }));
  ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('.res a.title').length===2"));
  finish(*p);
}

// The box tells an address from a search as the address bar does: a
// numeric host with a port and a path is a plain http address, which the
// local server gets; no search is made.
TEST_F(SearchPages, TheNewTabPagesSearchBoxOpensANumericHostOverHttp) {
  StandInEngine engine;
  engine.release();
  LocalSite site;
  site.page("x", "Локальная страница", "<p>Здесь.</p>");
  prepare_settings({{"search_engine", "own"}});
  auto p = start({"--search-base", engine.base()});
  const std::string typed = site.typed("x");  // "127.0.0.1:port/x"
  type_into_new_tab_box(*p, typed);
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const json& t = s["tabs"][s["active"].get<std::size_t>()];
    return t["url"] == "http://" + typed && t["title"] == "Локальная страница" && t["loading"] == false;
  })) << state(*p)["tabs"].dump();
  EXPECT_TRUE(wait_tab(*p, "document.body.innerText.includes('Здесь.')"));
  const auto asked = site.requested();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/x"), asked.end());
  EXPECT_EQ(engine.searches(), 0);
  finish(*p);
}

// A file address typed while the new-tab page shows downloads the file
// and leaves the tab on that page, which stays ours: its search box still
// works.
TEST_F(SearchPages, TheNewTabPagesSearchBoxStillWorksAfterADownloadStartedFromIt) {
  StandInEngine engine;
  engine.release();
  const std::filesystem::path home = data().parent_path() / "home";
  std::filesystem::create_directories(home / ".config");
  testing::write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  start_env["HOME"] = home.string();
  prepare_settings({{"search_engine", "own"}, {"restore_session", false}});
  auto p = start({"--search-base", engine.base()});
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('q')!==null"));

  type_into_address_bar(*p, engine.base() + "/file.bin");
  ASSERT_TRUE(wait_ui(*p, "(window.__lumraState().downloads||[]).some(function(d){return d.state==='completed';})"))
      << ui(*p, "JSON.stringify(window.__lumraState().downloads)");
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('q')!==null"));
  EXPECT_EQ(state(*p)["tabs"][0]["url"], "lumra://newtab");
  type_into_new_tab_box(*p, "after download");
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["url"] == "lumra://search?q=after+download";
  })) << state(*p)["tabs"].dump();
  finish(*p);
}

TEST_F(SearchPages, TheNewTabPageShowsTilesAndItsEditorSavesAQuickSiteThatSurvivesARestart) {
  const std::string tiles = "document.querySelectorAll('#tiles a.tile:not(.add)')";
  {
    auto p = start();
    ASSERT_TRUE(wait_tab(*p, tiles + ".length===9"));
    EXPECT_EQ(tab(*p, "document.title"), "Новая вкладка");
    EXPECT_EQ(tab(*p, tiles + "[8].getAttribute('href')"), "#music");
    EXPECT_TRUE(wait_tab(*p, "/^\\d\\d:\\d\\d$/.test(document.getElementById('clock').textContent)"));

    ASSERT_TRUE(wait_page_on_screen(*p));
    press_in_tab(*p, "#editTiles");
    ASSERT_TRUE(wait_tab(*p, "!document.getElementById('tileEditor').classList.contains('hidden')"));
    press_in_tab(*p, "#teAdd");
    ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('#teRows .row').length===10"));
    // Keys and clicks reach the page on separate queues: each field is
    // typed into only once it has the focus, and left once it holds the text.
    const std::string last_row = "#teRows .row:last-child ";
    for (const auto& [field, text] : {std::pair{".t", "Local docs"}, std::pair{".u", "docs.test/start"}}) {
      press_in_tab(*p, last_row + field);
      ASSERT_TRUE(wait_tab(*p, "document.activeElement===document.querySelector('" + last_row + field + "')"));
      keys(text);
      ASSERT_TRUE(wait_tab(*p, "document.querySelector('" + last_row + field + "').value===" + json(text).dump()));
    }
    press_in_tab(*p, "#teSave");

    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Быстрые сайты сохранены."; }));
    // The saved list comes back as a freshly built page.
    ASSERT_TRUE(wait_tab(*p, tiles + ".length===10&&" + tiles + "[9].getAttribute('href')==='https://docs.test/start'"));
    finish(*p);
  }
  {
    auto p = start();
    ASSERT_TRUE(wait_tab(*p, tiles + ".length===10"));
    EXPECT_EQ(tab(*p, tiles + "[9].querySelector('.nm').textContent"), "Local docs");
    finish(*p);
  }
}

}  // namespace
}  // namespace lumra::e2e
