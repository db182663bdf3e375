/*
 * Runs the tab functions against a real GTK window and real web views, and judges them by screen
 * pixels, page titles and queued events. Pages come from a local HTTP server that can also play
 * the proxy. The fixture stands in for the application's main loop: events collect in a queue,
 * pump() moves them into the fixture's lists and then runs the layout and retirement passes, and
 * wait() repeats that until a condition holds. A test therefore changes tabs directly, but sees
 * the asynchronous results only by going through wait().
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/view_extras/gtk_view_extras.hpp"
#include "platform/web_view_host.hpp"
#include "support/private_display.hpp"
#include "right_click.hpp"
#include "support/temp_dir.hpp"
#include "support/http_serve.hpp"

namespace lumra::app::tabs::e2e {
namespace {

// Answers every request with the page registered for its path and records
// the request target as it arrived: a path for a server, the whole address
// for a proxy.
class Server {
 public:
  Server() {
    // One request per connection, with short timeouts, keeps idle connections from holding up the
    // server when it stops.
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(0, 300000);
    server_.set_keep_alive_timeout(1);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // Requests are handled away from the test's thread, which meanwhile calls page() and saw(),
      // so both containers are guarded.
      std::lock_guard lock(mutex_);
      // Recorded before the lookup, so targets answered with 404 count for saw() too.
      targets_.push_back(req.target);
      auto it = pages_.find(req.path.substr(req.path.rfind('/')));
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/html");
    });
    // Binding comes before the thread starts, so port_ is final by the time url() or address() can
    // be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
  }
  ~Server() {
    // The serving thread runs until the server is stopped, so joining first would block forever.
    server_.stop();
    thread_.join();
  }
  void page(const std::string& name, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_["/" + name] = html;
  }
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool saw(const std::string& target) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : targets_)
      if (t == target) return true;
    return false;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> targets_;
};

// The least a tab needs from its surroundings: fixed settings, plain fields behind the reference
// getters, and empty bodies for saving, tracing and measuring. The fixture fills in chrome, and a
// test sets route before opening a tab that should use it.
class Host final : public TabsHost {
 public:
  Host(platform::Window& window, EventProxy proxy, Sender<AppEvent> pages)
      : window_(window), proxy_(std::move(proxy)), pages_(std::move(pages)) {
    settings_.ui_style = "chrome";
    settings_.bookmarks_bar = false;  // bars: 40 + 46
    settings_.lazy_tabs = false;
  }
  platform::Window& window() override { return window_; }
  platform::WebView* chrome_view() override { return chrome.get(); }
  const settings::Settings& settings() override { return settings_; }
  const base::Clock& clock() override { return base::system_clock(); }
  const EventProxy& proxy() override { return proxy_; }
  const Sender<AppEvent>& page_sender() override { return pages_; }
  std::string& status_text() override { return status_; }
  std::optional<std::string>& open_panel() override { return panel_; }
  bool& context_menu_open() override { return menu_; }
  void push() override {}
  void save_session() override {}
  void trace(std::string_view) override {}
  std::string new_tab_html() override { return "<body style='margin:0;background:#ffffff'></body>"; }
  void show_search_page(std::size_t, const std::string&) override {}
  std::string probe_script() override { return "0"; }
  std::vector<platform::DocumentScript> page_scripts(bool) override { return {}; }
  SiteChecks site_checks() override { return {}; }
  bool music_proxy_ready() override { return false; }
  bool is_music_site(const std::string&) override { return false; }
  RouteChoice tab_route(bool) override { return route; }
  void tab_closing(std::uint64_t) override {}
  std::optional<std::uint64_t>& download_bubble() override { return bubble; }
  bool tab_has_active_download(std::uint64_t) override { return false; }
  void count_discard(double) override {}
  double sample_memory_mb() override { return 0; }
  void measure_freed_memory(double) override {}
  std::optional<std::uint64_t> bubble;

  std::unique_ptr<platform::WebView> chrome;
  RouteChoice route{};

 private:
  platform::Window& window_;
  EventProxy proxy_;
  Sender<AppEvent> pages_;
  settings::Settings settings_;
  std::string status_;
  std::optional<std::string> panel_;
  bool menu_ = false;
};

// With no margin the colour fills the view up to its edges, so one probed pixel is enough to tell
// which page is showing.
std::string solid(const char* color) {
  return std::string("<html><body style='margin:0;background:") + color + "'>x</body></html>";
}

// Each test gets a fresh 600x400 window, server and tab state. The members work as a set: host
// hands the window and queue to the tab functions, state holds their results, and pump() connects
// the two.
class TabsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
      GTEST_SKIP() << "no display: the end-to-end tests run under xvfb-run";
    // Real clicks and pixels: other tests' windows must not be in the way.
    testing::PrivateDisplay::use();
    // GTK connects to its display during initialisation, so the private one has to be chosen
    // before this.
    if (auto ready = platform::gtk::init(); !ready) GTEST_SKIP() << ready.error();
    platform::gtk::install_gtk_view_extras();
    auto made = platform::gtk::create_window({.title = "lumra tabs e2e", .size = {600, 400}, .min_size = {100, 100}});
    ASSERT_TRUE(made) << made.error();
    window = std::move(*made);
    // A route that keeps its data on disk: private views get data of their own.
    ASSERT_TRUE(window->views().add_route({.name = "default", .data_dir = data.path() / "web",
                                           .cache_dir = data.path() / "cache"}));
    // The callback can be empty because nothing sleeps on this queue; pump() polls it.
    queue = std::make_shared<EventQueue>([] {});
    auto [sender, receiver] = make_channel<AppEvent>();
    // Held as a member so that the channel's receiving end lasts as long as the sender given to
    // the host.
    receiver_.emplace(std::move(receiver));
    host = std::make_unique<Host>(*window, EventProxy(queue), std::move(sender));
    platform::WebViewOptions ui;
    ui.role = platform::ViewRole::ui;
    // #808080 is the 128, 128, 128 that page_shows() expects in the bar area.
    ui.html = solid("#808080");
    ui.html_base_url = "lumra://ui/";
    ui.hidden = false;
    ui.bounds = {0, 0, 600, 400};
    auto chrome = window->views().create_view(ui, {});
    ASSERT_TRUE(chrome) << chrome.error().text;
    host->chrome = std::move(*chrome);
  }

  void TearDown() override {
    // Views are released before the window that created them: open tabs, retired views, then the
    // bars. This also runs after a skipped or failed SetUp, when host may still be null.
    state.list.clear();
    state.retired_webviews.clear();
    if (host) host->chrome.reset();
    window.reset();
  }

  Tabs tabs() { return Tabs{state, *host}; }

  // What the hub does with load events, and the loop's passes.
  void pump() {
    while (auto e = queue->take()) {
      if (auto* load = std::get_if<PageLoad>(&*e)) {
        // A load event may arrive after its tab was closed; its view id is then no longer found
        // and the event is dropped.
        if (Tab* tab = find_tab(state, load->view)) {
          tab->loading = !load->finished;
          if (load->finished) loaded.push_back(load->url);
        }
      }
      if (auto* title = std::get_if<TitleChanged>(&*e)) titles.push_back(title->title);
      if (auto* menu = std::get_if<ShowContextMenu>(&*e)) menus.push_back(*menu);
    }
    Tabs t = tabs();
    relayout(t);
    layout_housekeeping(t);
    drain_retired(t);
  }

  // Pumps before testing the condition, so done() sees the events of the same pass. Gives up after
  // 20 seconds.
  bool wait(const std::function<bool()>& done) {
    return platform::gtk::run_until(
        [&] {
          pump();
          return done();
        },
        std::chrono::seconds(20));
  }

  bool loaded_url(const std::string& url) const {
    return std::find(loaded.begin(), loaded.end(), url) != loaded.end();
  }

  // The colour in the page area, read back from the display.
  bool page_shows(platform::Rgba color) {
    // Both probes come from one capture: y = 40 lies in the 86-pixel bars and has to stay grey, y
    // = 250 lies in the page. A page drawn over the bars therefore fails too. Polling is needed
    // because painting lags behind the load event.
    return wait([&] {
      auto pixels = platform::gtk::read_window_pixels(*window);
      return pixels && pixels->at(300, 40) == platform::Rgba{128, 128, 128, 255} && pixels->at(300, 250) == color;
    });
  }

  // Declared first and so destroyed last: the data folder and the server outlive the window and
  // its views.
  testing::TempDir data;
  Server server;
  std::unique_ptr<platform::Window> window;
  std::shared_ptr<EventQueue> queue;
  std::optional<Receiver<AppEvent>> receiver_;
  std::unique_ptr<Host> host;
  TabsState state;
  // These lists keep growing in order of arrival, so a test clears them before waiting for
  // something it has already seen once.
  std::vector<std::string> loaded;
  std::vector<std::string> titles;
  std::vector<ShowContextMenu> menus;
};

TEST_F(TabsE2e, OpenSwitchCloseAndReopen) {
  server.page("red", solid("#ff0000"));
  server.page("green", solid("#00ff00"));
  server.page("blue", solid("#0000ff"));
  Tabs t = tabs();
  for (const char* name : {"red", "green", "blue"}) (void)new_tab_full(t, server.url(name), true, false, false, false);
  ASSERT_EQ(state.list.size(), 3u);
  ASSERT_TRUE(wait([&] { return loaded_url(server.url("blue")); }));
  EXPECT_TRUE(page_shows({0, 0, 255, 255}));

  activate_tab(t, 1);
  EXPECT_TRUE(page_shows({0, 255, 0, 255}));

  // Closing shifts the indexes: red, green, blue becomes red, blue, and index 1 then means another
  // tab. The id keeps naming the green one.
  const std::uint64_t green = state.list[1].id;
  close_tab(t, green);
  ASSERT_EQ(state.list.size(), 2u);
  EXPECT_EQ(state.list[state.active].url, server.url("blue"));  // the right neighbour
  EXPECT_TRUE(page_shows({0, 0, 255, 255}));
  // The closed view is gone once the queue has let it go.
  EXPECT_TRUE(wait([&] { return state.retired_webviews.empty(); }));

  // Green's address is still listed from its first load, and would end the wait below before the
  // reopened tab had loaded.
  loaded.clear();
  reopen_closed_tab(t, std::nullopt);
  ASSERT_EQ(state.list.size(), 3u);
  EXPECT_EQ(state.list[state.active].url, server.url("green"));
  ASSERT_TRUE(wait([&] { return loaded_url(server.url("green")); }));
  EXPECT_TRUE(page_shows({0, 255, 0, 255}));
}

// The address below exists only behind the proxy stub: the page loads only
// if the private view's own data carries the route's proxy.
TEST_F(TabsE2e, PrivateTabGoesThroughItsRoutesProxy) {
  server.page("secret", solid("#0000ff"));
  // Set before the tab is opened, with the name of the route added in SetUp. The test's own server
  // is the proxy.
  host->route = {"default", platform::ProxySettings{server.address(), {}}};
  Tabs t = tabs();
  (void)new_tab_full(t, "http://private.lumra-test/secret", true, false, false, true);
  ASSERT_EQ(state.list.size(), 1u);
  ASSERT_TRUE(state.list[0].webview);
  // A whole address as the target shows that the request was made to a proxy; a direct one would
  // have recorded "/secret".
  ASSERT_TRUE(wait([&] { return server.saw("http://private.lumra-test/secret"); }));
  EXPECT_TRUE(page_shows({0, 0, 255, 255}));
}

// The engine's own answer would be "denied": "granted" (the position itself
// may be unavailable here) comes from the handler reading the shared cells.
TEST_F(TabsE2e, PermissionRequestsAreAnsweredByTheSettings) {
  // Code 1 is the Geolocation API's PERMISSION_DENIED. Other errors arise after permission was
  // given, so they count as granted.
  server.page("ask", "<script>navigator.geolocation.getCurrentPosition(function () { document.title = 'granted'; },"
                     " function (e) { document.title = e.code == 1 ? 'denied' : 'granted'; });</script>");
  state.cells.perm_defaults->store(kPermGeolocation);
  Tabs t = tabs();
  (void)new_tab_full(t, server.url("ask"), true, false, false, false);
  ASSERT_TRUE(wait([&] { return !titles.empty(); }));
  EXPECT_EQ(titles.back(), "granted");
  // The site's own entry decides alone.
  state.cells.site_perms->replace({{"127.0.0.1", kPermCamera}});
  // Otherwise the earlier "granted" would satisfy the next wait at once.
  titles.clear();
  (void)new_tab_full(t, server.url("ask"), true, false, false, false);
  ASSERT_TRUE(wait([&] { return !titles.empty(); }));
  EXPECT_EQ(titles.back(), "denied");
}

// With the browser's own menu on, a right-click on a web page reaches the
// main loop with what is under the pointer.
TEST_F(TabsE2e, RightClickOpensTheBrowsersMenu) {
  // The link is a 2000-pixel block, taller than the window, so a click anywhere in the page area
  // lands on it.
  server.page("menu", "<body style='margin:0;background:#00ff00'><a href='/target' "
                      "style='display:block;height:2000px'>link</a></body>");
  state.cells.own_menu->store(true);
  Tabs t = tabs();
  (void)new_tab_full(t, server.url("menu"), true, false, false, false);
  ASSERT_TRUE(wait([&] { return loaded_url(server.url("menu")) && !state.list[0].settling; }));
  // The click is sent to fixed window coordinates, so the page has to be laid out and painted
  // there first.
  ASSERT_TRUE(page_shows({0, 255, 0, 255}));
  ASSERT_TRUE(right_click(300, 250));
  ASSERT_TRUE(wait([&] { return !menus.empty(); }));
  EXPECT_EQ(menus[0].page, server.url("menu"));
  // The page gives '/target' as a relative address; the event carries it resolved against the
  // server.
  EXPECT_EQ(menus[0].link, server.url("target"));
  // x is unchanged because the page starts at the window's left edge, while y becomes 250 - 86 =
  // 164.
  EXPECT_EQ(menus[0].x, 300);
  EXPECT_EQ(menus[0].y, 250 - 86);  // view coordinates: the page starts below the bars
}

}  // namespace
}  // namespace lumra::app::tabs::e2e
