/*
 * Runs the browser's tab and session code over a real GTK window and the real UI page, with a
 * local HTTP server standing in for the web. Messages from the UI page pile up in a list, and each
 * round of the loop hands them to the dispatcher, which changes the tabs through the host. Page
 * load events come back through a queue in the same round, update their tab and, once a load has
 * finished, write the session to disk. The test makes two such runs one after the other, and only
 * the data folder and the server's request counts pass from the first to the second.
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

#include "app/chrome/dispatch.hpp"
#include "app/session/page_address.hpp"
#include "app/session/session.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "assets/assets.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/view_extras/gtk_view_extras.hpp"
#include "platform/web_view_host.hpp"
#include "storage/session_file.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"
#include "support/http_serve.hpp"

namespace lumra::app::chrome::e2e {
namespace {

// Local pages by path, counting the requests of each.
class Server {
 public:
  // One catch-all handler answers every GET path, so a test can make up pages freely: "/first"
  // gives a page titled "first". The port is bound before the serving thread starts, so it is
  // known by the time an address is built.
  Server() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's own threads while the test reads the counts from its
      // thread, so both sides take the lock.
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      res.set_content("<html><head><title>" + req.path.substr(1) + "</title></head><body>" + req.path + "</body></html>",
                      "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
  }
  ~Server() {
    // The thread ends only once the server stops listening, so a join placed first would wait
    // forever.
    server_.stop();
    thread_.join();
  }
  // As typed into the address bar: no scheme.
  std::string typed(const std::string& path) const { return "127.0.0.1:" + std::to_string(port_) + path; }
  std::string url(const std::string& path) const { return "http://" + typed(path); }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path nobody asked for gets an entry of 0 here, so the answer is 0 and not an error.
    return hits_[path];
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

// The tab host of one run: its session goes to the data folder's profile.
class Host final : public tabs::TabsHost {
 public:
  Host(platform::Window& window, EventProxy proxy, Sender<AppEvent> pages, storage::Store& store,
       std::filesystem::path dir, tabs::TabsState& state)
      : window_(window), proxy_(std::move(proxy)), pages_(std::move(pages)), store_(store), dir_(std::move(dir)),
        state_(state) {
    // Written into the store's own settings through the reference. The test expects an inactive
    // tab to come back from a restart without a web view.
    store_.settings.lazy_tabs = true;
  }
  platform::Window& window() override { return window_; }
  // Null until BrowserRun has created the UI view, and null again while it shuts down.
  platform::WebView* chrome_view() override { return chrome.get(); }
  const settings::Settings& settings() override { return store_.settings; }
  const base::Clock& clock() override { return base::system_clock(); }
  const EventProxy& proxy() override { return proxy_; }
  const Sender<AppEvent>& page_sender() override { return pages_; }
  std::string& status_text() override { return status_; }
  std::optional<std::string>& open_panel() override { return panel_; }
  bool& context_menu_open() override { return menu_; }
  void push() override {}
  void save_session() override {
    // The profile name has to be the one the test later passes to take_session_at_load, or the
    // restart would look for another session.
    session::SessionPlace place{store_, dir_, "default", {}};
    session::save_session(state_, place);
  }
  void trace(std::string_view) override {}
  std::string new_tab_html() override { return "<body></body>"; }
  void show_search_page(std::size_t, const std::string&) override {}
  std::string probe_script() override { return "0"; }
  std::vector<platform::DocumentScript> page_scripts(bool) override { return {}; }
  tabs::SiteChecks site_checks() override { return {}; }
  bool music_proxy_ready() override { return false; }
  bool is_music_site(const std::string&) override { return false; }
  tabs::RouteChoice tab_route(bool) override { return {}; }
  void tab_closing(std::uint64_t) override {}
  std::optional<std::uint64_t>& download_bubble() override { return bubble; }
  bool tab_has_active_download(std::uint64_t) override { return false; }
  void count_discard(double) override {}
  double sample_memory_mb() override { return 0; }
  void measure_freed_memory(double) override {}
  std::optional<std::uint64_t> bubble;

  std::unique_ptr<platform::WebView> chrome;

 private:
  platform::Window& window_;
  EventProxy proxy_;
  Sender<AppEvent> pages_;
  storage::Store& store_;
  std::filesystem::path dir_;
  tabs::TabsState& state_;
  std::string status_;
  std::optional<std::string> panel_;
  bool menu_ = false;
};

class Env final : public ChromeEnv {
 public:
  explicit Env(storage::Store& store) : store_(store) {}
  storage::Store& store() override { return store_; }
  void save_store() override {}
  session::Rescue& rescue() override { return rescue_; }
  void answer_rescue() override { rescue_ = {}; }
  void apply_setting(std::string_view, std::string_view) override {}
  void forget_warning_page() override {}
  void navigate_right_pane(const std::string&) override {}
  std::optional<std::string>& pending_address() override { return pending_; }

 private:
  storage::Store& store_;
  session::Rescue rescue_;
  std::optional<std::string> pending_;
};

// One run of the browser's window: the real UI page over the tabs, its
// messages handed to the dispatcher by the loop.
struct BrowserRun {
  // The steps depend on each other: the host needs the window and the queue, and the UI view is
  // stored in the host. The web data lies under the data folder, so a second run over that folder
  // uses the same one.
  BrowserRun(const std::filesystem::path& data, storage::Store& store) : env(store) {
    auto made = platform::gtk::create_window({.title = "lumra session e2e", .size = {800, 500}, .min_size = {100, 100}});
    EXPECT_TRUE(made) << made.error();
    window = std::move(*made);
    EXPECT_TRUE(window->views().add_route({.name = "default", .data_dir = data / "web", .cache_dir = data / "cache"}));
    // The queue's callback does nothing, because pump empties the queue on every round by itself.
    queue = std::make_shared<EventQueue>([] {});
    auto [sender, receiver] = make_channel<AppEvent>();
    receiver_.emplace(std::move(receiver));
    host = std::make_unique<Host>(*window, EventProxy(queue), std::move(sender), store, data, state);
    platform::WebViewOptions ui;
    ui.role = platform::ViewRole::ui;
    std::string page(assets::get(assets::kUiPage));
    // Every placeholder is replaced, searching from the start each time. 13 is the length of
    // "__UI_PRESET__", and the loop ends because the text put in does not contain it.
    for (auto at = page.find("__UI_PRESET__"); at != std::string::npos; at = page.find("__UI_PRESET__"))
      page.replace(at, 13, "chrome");
    ui.html = page;
    ui.html_base_url = "lumra://ui/";
    ui.hidden = false;
    ui.bounds = {0, 0, 800, 500};
    platform::WebViewEvents events;
    // The callback only stores the text; the dispatcher runs later, from pump, and so never inside
    // the view's own callback. It captures this object, so a run must stay where it was built.
    events.on_page_message = [this](const platform::PageMessage& m) {
      if (m.text.find(R"("cmd":"ready")") != std::string::npos) ui_ready = true;
      messages.push_back(m.text);
    };
    auto chrome = window->views().create_view(ui, std::move(events));
    EXPECT_TRUE(chrome) << chrome.error().text;
    if (chrome) host->chrome = std::move(*chrome);
  }
  ~BrowserRun() {
    // Views go before the window that made them: those of the tabs, those already retired, then
    // the UI page.
    state.list.clear();
    state.retired_webviews.clear();
    host->chrome.reset();
    window.reset();
  }

  tabs::Tabs tabs() { return tabs::Tabs{state, *host}; }

  // The hub's share: UI messages to the dispatcher; a page's address and
  // load state to its tab, then the session as the hub saves it.
  void pump() {
    // The list is emptied before the first message is handled. A message that arrives during
    // handling lands in the fresh list and waits for the next round, instead of growing the vector
    // being walked.
    for (auto pending = std::exchange(messages, {}); const auto& text : pending) {
      ChromeContext ctx{tabs(), env};
      handle_chrome_command(ctx, text);
    }
    while (auto e = queue->take()) {
      const auto* load = std::get_if<PageLoad>(&*e);
      // Other kinds of event are dropped, and so is a load whose view no longer belongs to a tab.
      tabs::Tab* tab = load ? tabs::find_tab(state, load->view) : nullptr;
      if (!tab) continue;
      tab->loading = !load->finished;
      session::note_page_address(*tab, load->url);
      // Saved after the address has been noted, so the file holds the page just loaded and not the
      // one before it.
      if (load->finished) host->save_session();
    }
    tabs::Tabs t = tabs();
    tabs::relayout(t);
    tabs::drain_retired(t);
  }

  bool wait(const std::function<bool()>& done) {
    // Each round pumps first and then tests the condition, so the condition sees the effect of
    // everything that has arrived. The limit is 30 seconds.
    return platform::gtk::run_until(
        [&] {
          pump();
          return done();
        },
        std::chrono::seconds(30));
  }

  // The UI page's address bar, as a person types into it and presses Enter.
  void type_address(const std::string& text) {
    // Setting a field's value from script fires no event, so the input event is sent by hand
    // before Enter. The text goes between single quotes unescaped: pass none with a quote or a
    // backslash.
    const std::string script =
        // The page builds its bars with the first view-model push.
        "(function(){if(!document.querySelector('[data-testid=address]'))window.render({});"
        "var i=document.querySelector('[data-testid=address]');i.focus();i.value=" +
        std::string("'") + text + "'" +
        ";i.dispatchEvent(new Event('input'));"
        "i.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));})();";
    // It must run in the page's own world, since an isolated one would not see the page's
    // window.render.
    host->chrome->run_script(script, platform::ScriptWorld::page);
  }

  Env env;
  std::unique_ptr<platform::Window> window;
  std::shared_ptr<EventQueue> queue;
  std::optional<Receiver<AppEvent>> receiver_;
  tabs::TabsState state;
  std::unique_ptr<Host> host;
  std::vector<std::string> messages;
  bool ui_ready = false;  // the UI page's document said "ready"
};

class SessionE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The private display comes first, because the check below reads DISPLAY. A machine without
    // one skips the tests and does not fail them.
    testing::PrivateDisplay::use();
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: the end-to-end tests need Xvfb";
    if (auto ready = platform::gtk::init(); !ready) GTEST_SKIP() << ready.error();
    platform::gtk::install_gtk_view_extras();
  }

  testing::TempDir data;
  // Shared by both runs of a test, so the counts add up across the restart.
  Server server;
};

// The inner block ends the first run completely, window included, before the second store is read.
// Each half starts from an empty store, so what the second one knows came from the folder.
TEST_F(SessionE2e, TypedAddressNavigatesAndARestartBringsTheTabsBackAsleep) {
  {
    storage::Store store;
    BrowserRun run(data.path(), store);
    ASSERT_TRUE(run.wait([&] { return run.ui_ready; }));
    tabs::Tabs t = run.tabs();
    (void)tabs::new_tab_full(t, std::nullopt, true, false, false, false);

    run.type_address(server.typed("/first"));
    // The address can be right while the page is still loading. Waiting for the end of the load
    // also means pump has saved the session.
    ASSERT_TRUE(run.wait([&] { return run.state.list[0].url == server.url("/first") && !run.state.list[0].loading; }));
    EXPECT_EQ(server.hits("/first"), 1);

    // A second tab, then the first one made active again through the page.
    run.messages.push_back(R"({"cmd": "newTab", "url": ")" + server.url("/second") + R"("})");
    ASSERT_TRUE(run.wait([&] { return run.state.list.size() == 2 && server.hits("/second") == 1; }));
    ASSERT_TRUE(run.wait([&] { return run.state.list[1].url == server.url("/second"); }));
    // The command names a tab by its id, while `active` is a position in the list.
    run.messages.push_back(R"({"cmd": "selectTab", "id": )" + std::to_string(run.state.list[0].id) + "}");
    ASSERT_TRUE(run.wait([&] { return run.state.active == 0; }));
    // Pump saves only when a load finishes, and switching to a loaded tab need not start one.
    // Without this call the file could still name the second tab as active.
    run.host->save_session();
  }

  // The restart: the same data folder read as start-up reads it.
  storage::Store store;
  ASSERT_TRUE(storage::take_session_at_load(store, data.path(), "default"));
  ASSERT_EQ(store.session.size(), 2u);
  EXPECT_EQ(store.session_active, 0u);
  BrowserRun run(data.path(), store);
  tabs::Tabs t = run.tabs();
  ASSERT_TRUE(session::restore_session_at_start(t, store));
  ASSERT_EQ(run.state.list.size(), 2u);
  EXPECT_EQ(run.state.active, 0u);
  EXPECT_TRUE(run.state.list[0].webview);
  EXPECT_FALSE(run.state.list[1].webview);
  EXPECT_EQ(run.state.list[1].url, server.url("/second"));
  // One request came from the first run and one from the restored tab.
  ASSERT_TRUE(run.wait([&] { return server.hits("/first") == 2 && !run.state.list[0].loading; }));
  // Only the active tab loaded: the sleeping one asked for nothing.
  EXPECT_EQ(server.hits("/second"), 1);
  // Checked again because the loop has run many rounds since the restore, and none of them may
  // have woken the tab.
  EXPECT_FALSE(run.state.list[1].webview);
}

}  // namespace
}  // namespace lumra::app::chrome::e2e
