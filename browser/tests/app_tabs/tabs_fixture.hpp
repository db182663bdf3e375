/*
 * TabsFixture builds a fake window, an event queue and a TestHost for each test, and hands its
 * TabsState together with that host to the tab operations as a Tabs value. What the operations ask
 * of the host lands in TestHost's public fields, which tests read back or fill beforehand to
 * choose the answers. Web views are inspected through the records the fake window keeps, looked up
 * by view id. The constructor swaps in fake view extras, and the destructor puts the former ones
 * back once the views are gone.
 */
#pragma once

// The tab operations on the fake backend: a fake window and loop, the fake
// view extras, a host that records what the operations asked of the rest of
// the program, and the events their web views posted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/events/channel.hpp"
#include "app/events/event_queue.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/tabs_host.hpp"
#include "base/clock.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"
#include "platform/view_extras/fake_view_extras.hpp"

namespace lumra::app::tabs::test {

// Holds the window and the clock by reference, so both must outlive it; the fixture declares them
// before the host for that reason.
class TestHost final : public TabsHost {
 public:
  TestHost(platform::Window& window, EventProxy proxy, Sender<AppEvent> pages, base::FakeClock& clock)
      : window_(window), proxy_(std::move(proxy)), pages_(std::move(pages)), clock_(clock) {}

  platform::Window& window() override { return window_; }
  // Null until the fixture has made the UI view, and again after its destructor has dropped it.
  platform::WebView* chrome_view() override { return chrome.get(); }
  const settings::Settings& settings() override { return settings_value; }
  const base::Clock& clock() override { return clock_; }
  const EventProxy& proxy() override { return proxy_; }
  const Sender<AppEvent>& page_sender() override { return pages_; }
  std::string& status_text() override { return status; }
  std::optional<std::string>& open_panel() override { return panel; }
  bool& context_menu_open() override { return menu_open; }
  void push() override { ++pushes; }
  void save_session() override {
    ++saves;
    // The count goes up first, so the hook sees its own save included. Calling an empty
    // std::function would throw, hence the check.
    if (on_save) on_save();
  }
  void trace(std::string_view line) override { traces.emplace_back(line); }
  std::string new_tab_html() override { return "<p>new tab</p>"; }
  void show_search_page(std::size_t index, const std::string& query) override {
    searches.emplace_back(index, query);
  }
  std::string probe_script() override { return "probe()"; }
  std::vector<platform::DocumentScript> page_scripts(bool is_private) override {
    // The text differs by privacy, so the scripts of a view tell which kind of tab it was built
    // for.
    return {{is_private ? "private script" : "page script", platform::ScriptWorld::page}};
  }
  SiteChecks site_checks() override { return checks; }
  bool music_proxy_ready() override { return music_ready; }
  bool is_music_site(const std::string& url) override { return url.find("music.") != std::string::npos; }
  RouteChoice tab_route(bool music_proxy) override {
    // The music proxy takes precedence over the settable `route`. The name returned is one of the
    // two routes the fixture registers with the fake views.
    if (music_proxy) return {"music", platform::ProxySettings{"http://127.0.0.1:3128", {}}};
    return route;
  }
  void tab_closing(std::uint64_t id) override { closing.push_back(id); }
  std::optional<std::uint64_t>& download_bubble() override { return bubble; }
  bool tab_has_active_download(std::uint64_t tab_id) override { return downloading.contains(tab_id); }
  void count_discard(double mem_mb) override { discards.push_back(mem_mb); }
  double sample_memory_mb() override {
    ++samples;
    return memory_mb;
  }
  // Nothing is measured here; a value in `measuring` shows that the operation asked, and with
  // which starting figure.
  void measure_freed_memory(double mb_before) override { measuring = mb_before; }

  std::unique_ptr<platform::WebView> chrome;
  settings::Settings settings_value{};
  std::string status;
  std::optional<std::string> panel;
  bool menu_open = false;
  int pushes = 0;
  int saves = 0;
  std::function<void()> on_save;
  std::vector<std::string> traces;
  std::vector<std::pair<std::size_t, std::string>> searches;
  SiteChecks checks;
  bool music_ready = false;
  RouteChoice route{};
  std::vector<std::uint64_t> closing;
  std::optional<std::uint64_t> bubble;
  std::set<std::uint64_t> downloading;  // tabs with a download under way
  std::vector<double> discards;          // mem_mb of each discarded tab
  int samples = 0;
  double memory_mb = 0;
  std::optional<double> measuring;

 private:
  platform::Window& window_;
  EventProxy proxy_;
  Sender<AppEvent> pages_;
  base::FakeClock& clock_;
};

class TabsFixture : public ::testing::Test {
 protected:
  TabsFixture() {
    window = std::make_unique<platform::fake::FakeWindow>(loop, platform::WindowOptions{.size = {1000, 700}});
    EXPECT_TRUE(views().add_route({.name = "default"}));
    EXPECT_TRUE(views().add_route({.name = "music"}));
    queue = std::make_shared<EventQueue>([] {});
    // The receiving end is kept in a member declared before the host, so it outlives the sender
    // stored there.
    auto [sender, receiver] = make_channel<AppEvent>();
    page_receiver.emplace(std::move(receiver));
    host = std::make_unique<TestHost>(*window, EventProxy(queue), std::move(sender), clock);
    auto extras = std::make_unique<platform::fake::FakeViewExtras>();
    // The plain pointer must be taken before ownership moves away, and is usable only while these
    // extras stay installed.
    fake_extras = extras.get();
    previous_extras = platform::install_view_extras(std::move(extras));
    make_ui_view();
    host->settings_value.lazy_tabs = false;
  }
  ~TabsFixture() override {
    // The views have to go in this body: as members they would be destroyed only after it, when
    // the previous extras are already back in place.
    state.list.clear();
    state.retired_webviews.clear();
    host->chrome.reset();
    (void)platform::install_view_extras(std::move(previous_extras));
  }

  // A new UI view, shown and covering the bars, as the program makes it.
  void make_ui_view() {
    // The width of 1000 matches the window made in the constructor. Assigning to `chrome` destroys
    // an earlier UI view, so an id taken from chrome_id() before a second call is stale.
    platform::WebViewOptions ui;
    ui.role = platform::ViewRole::ui;
    ui.html = "<p>ui</p>";
    ui.bounds = {0, 0, 1000, 92};
    ui.hidden = false;
    host->chrome = std::move(*views().create_view(ui, {}));
  }

  // Each call gives a new Tabs over the same state and host, so changes made through one show in
  // `state` at once.
  Tabs tabs() { return Tabs{state, *host}; }
  platform::fake::FakeWebViewHost& views() { return window->fake_views(); }
  // Needs a tab that is awake, because the web view pointer is dereferenced and a discarded tab
  // has none.
  platform::fake::ViewRecord& record_of(const Tab& tab) { return views().record(tab.webview->id()); }
  std::uint64_t chrome_id() const { return host->chrome->id(); }

  // Opens `url` in a new active tab and returns its id.
  std::uint64_t open(std::optional<std::string> url, bool activate = true, bool is_private = false) {
    Tabs t = tabs();
    // Read before the call, since this is the number the new tab takes; afterwards the counter has
    // moved on.
    const std::uint64_t id = state.next_tab_id;
    (void)new_tab_full(t, std::move(url), activate, false, false, is_private);
    return id;
  }

  // Empties the queue, so a second call returns only what came in since. Events sent through the
  // page sender travel in the separate channel and do not appear here.
  std::vector<AppEvent> posted() {
    std::vector<AppEvent> out;
    while (auto e = queue->take()) out.push_back(std::move(*e));
    return out;
  }

  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const auto& tab : state.list) out.push_back(tab.id);
    return out;
  }

  // Members are destroyed in reverse order: the state and the host go before the window and the
  // clock they depend on, and the loop goes last.
  platform::fake::FakeLoop loop;
  base::FakeClock clock;
  std::unique_ptr<platform::fake::FakeWindow> window;
  std::shared_ptr<EventQueue> queue;
  std::optional<Receiver<AppEvent>> page_receiver;
  std::unique_ptr<TestHost> host;
  platform::fake::FakeViewExtras* fake_extras = nullptr;
  std::unique_ptr<platform::ViewExtras> previous_extras;
  TabsState state;
};

}  // namespace lumra::app::tabs::test
