// The private network in the App on the fake backend: a saved route is in
// force for the first tabs, route changes move open tabs, music tabs follow
// a VPN route, and Tor (a stand-in program) is started, used and ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/first_tabs.hpp"
#include "app/hub.hpp"
#include "app/net/tor_start.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/tabs/music_proxy.hpp"
#include "platform/system/fake/fake_desktop_services.hpp"
#include "platform/system/fake/fake_processes.hpp"
#include "support/live_processes.hpp"
#include "support/temp_dir.hpp"
#include "platform/view_extras/fake_view_extras.hpp"
#include "vpn/route_switch.hpp"

namespace lumra::app::test {
namespace {

namespace socks = vpn::socks;

// Drives the private network through the App's chrome commands and checks what each open tab ends
// up with: its route name, its proxy and whether its view was made anew. Tabs on a VPN route are
// pointed at a local bridge, and the bridge's own route decides where traffic goes from there, so
// the tests compare both. Tor and WARP answer later through posted events; nothing takes effect
// until a helper or the test hands those events to the App. The fixture needs `start` or
// `make_app` before any command, and its teardown ends Tor.
class VpnTabs : public AppFixture {
 protected:
  // The program's end: Tor and any start in flight end with it, and no
  // Tor of this test is left running.
  void TearDown() override {
    // Skipped when a test stopped before making its App, as there is nothing to end then.
    if (app_made_) net::end_tor(app());
    EXPECT_EQ(lumra::testing::end_leftovers(data_base()), std::vector<pid_t>{}) << "a Tor of this test is left running";
  }

  void start(storage::Store store) {
    make_app({.store = std::move(store)});
    app_made_ = true;
  }

  void command(const std::string& json) { commands::handle_chrome_command(app(), json); }

  // The cast is to a reference, so it throws when the backend is not the fake one instead of
  // yielding null.
  static platform::fake::FakeViewExtras& extras() {
    return dynamic_cast<platform::fake::FakeViewExtras&>(platform::view_extras());
  }

  // The proxy the tab's current view was given, or "" for none.
  std::string proxy_of(const Tab& tab) {
    // Looked up by the id of the current view; after a tab is re-created the answer belongs to the
    // new view, not to the old one.
    const auto& proxies = extras().proxies();
    const auto found = proxies.find(tab.webview->id());
    return found == proxies.end() ? std::string() : found->second.url;
  }
  std::string route_of(const Tab& tab) { return views().record(tab.webview->id()).options.route; }
  // Needs an existing bridge, so it may be called only once a route has been set up.
  std::string bridge_proxy() { return "socks5://127.0.0.1:" + std::to_string(app().net.vpn.bridge->port()); }

  // Waits for the Tor start's answer and hands it to the App.
  // Two answers may arrive in one batch: the later ones wait in `tor_answers_`.
  std::optional<TorResult> next_tor_result() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // An answer left over from an earlier batch is returned at once without waiting. The result
    // goes back to the caller, who must pass it to `handle_app_event` and can therefore look at
    // state before and after.
    while (tor_answers_.empty() && std::chrono::steady_clock::now() < until) {
      for (AppEvent& e : posted()) {
        // Events of other kinds in the batch are passed over and never reach the App.
        if (auto* tor = std::get_if<TorResult>(&e)) tor_answers_.push_back(std::move(*tor));
      }
      if (tor_answers_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (tor_answers_.empty()) return std::nullopt;
    TorResult next = std::move(tor_answers_.front());
    tor_answers_.pop_front();
    return next;
  }
  std::deque<TorResult> tor_answers_;

  // Hands the App every event posted until one of type T is among them.
  template <class T>
  bool handle_events_until() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      bool seen = false;
      for (AppEvent& e : posted()) {
        // The type is noted before the move, and the rest of the batch is still handled, so no
        // event is lost when the awaited one comes early.
        seen = seen || std::holds_alternative<T>(e);
        handle_app_event(app(), std::move(e));
      }
      if (seen) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // For waits where an event's type is not enough, such as two status reads in a row: handles
  // events until `still` turns false, or gives up with false after 60 seconds.
  template <class F>
  bool handle_events_while(F still) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (still()) {
      if (std::chrono::steady_clock::now() > until) return false;
      for (AppEvent& e : posted()) handle_app_event(app(), std::move(e));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static storage::Store with_tor_standin() {
    storage::Store store = storage::default_store();
    store.settings.vpn_tor_path = (std::filesystem::path(LUMRA_TESTS_DIR) / "vpn/testing/tor_standin.py").string();
    return store;
  }

  bool app_made_ = false;
};

TEST_F(VpnTabs, ASavedProxyRouteCarriesTheFirstTabAndRouteChangesMoveIt) {
  storage::Store store = storage::default_store();
  store.settings.vpn_route = "proxy";
  store.settings.vpn_proxy_host = "127.0.0.1";
  store.settings.vpn_proxy_port = "1080";
  start(std::move(store));
  // As the program starts: the saved route, then the first tabs.
  net::restore_vpn_route(app());
  // The order matters: a tab takes the route in force when its view is made, so opening tabs
  // before the restore would start the first one without the proxy.
  open_first_tabs(app(), {"https://first.test/"}, {}, 0);

  ASSERT_EQ(app().tabs.list.size(), 1u);
  // The reference outlives the route changes below, because only the view inside the tab is
  // replaced; `tab.webview` must be read anew each time.
  const Tab& tab = app().tabs.list[0];
  ASSERT_TRUE(tab.webview);
  ASSERT_TRUE(app().net.vpn.bridge);
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Upstream{"127.0.0.1", 1080, std::nullopt}));
  // The route name carries the bridge's port: a bridge on port 5000 gives "vpn-5000".
  EXPECT_EQ(route_of(tab), "vpn-" + std::to_string(app().net.vpn.bridge->port()));
  EXPECT_EQ(proxy_of(tab), bridge_proxy()) << "the first tab never opens direct";
  // Copied as a number because this view is gone after the next command.
  const std::uint64_t first_view = tab.webview->id();

  command(R"({"cmd":"vpn","action":"off"})");
  EXPECT_EQ(app().net.vpn.route, "off");
  EXPECT_EQ(app().status, vpn::text_vpn_off);
  EXPECT_NE(tab.webview->id(), first_view) << "the open tab is re-created";
  EXPECT_EQ(route_of(tab), app().web_route);
  EXPECT_EQ(proxy_of(tab), "");
  EXPECT_EQ(app().store.settings.vpn_route, "off");

  const std::uint64_t direct_view = tab.webview->id();
  command(R"({"cmd":"vpn","action":"proxy"})");
  EXPECT_NE(tab.webview->id(), direct_view);
  EXPECT_EQ(proxy_of(tab), bridge_proxy());
}

TEST_F(VpnTabs, AMusicTabTakesTheVpnRouteWhileOneIsOnAndItsProxyOtherwise) {
  storage::Store store = storage::default_store();
  store.settings.vpn_proxy_host = "127.0.0.1";
  store.settings.vpn_proxy_port = "1080";
  // Both proxies are configured, so the test can tell from the tab's proxy address which one wins.
  store.settings.proxy_on = true;
  store.settings.proxy_kind = "http";
  store.settings.proxy_host = "10.1.2.3";
  store.settings.proxy_port = "3128";
  start(std::move(store));
  command(R"({"cmd":"vpn","action":"proxy"})");
  ASSERT_TRUE(app().net.vpn.tabs_port);

  const std::uint64_t id = open_tab("https://music.yandex.ru/album/1");
  const Tab* music = nullptr;
  for (const Tab& t : app().tabs.list)
    if (t.id == id) music = &t;
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->music_proxy);
  const auto context = tabs::music_context_name(app().store.settings);
  ASSERT_TRUE(context);
  // The route name comes from the music proxy's settings even while the VPN carries the tab; only
  // the proxy address changes between the two states.
  EXPECT_EQ(route_of(*music), "music-" + *context);
  EXPECT_EQ(proxy_of(*music), bridge_proxy()) << "the VPN outranks the music proxy";

  command(R"({"cmd":"vpn","action":"off"})");
  EXPECT_EQ(proxy_of(*music), "http://10.1.2.3:3128") << "re-created on its own proxy once the VPN is off";
}

// Covers one full Tor start, then a start that is abandoned before it answers. The late answer
// must neither bring the route back nor leave its process running.
TEST_F(VpnTabs, TorFromTheStandInCarriesTheTabsAndALateAnswerIsNotUsed) {
  start(with_tor_standin());
  open_first_tabs(app(), {"https://first.test/"}, {}, 0);

  command(R"({"cmd":"vpn","action":"tor"})");
  EXPECT_TRUE(app().net.vpn.busy);
  auto answer = next_tor_result();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->result.has_value()) << answer->result.error();
  // Taken out before the result is moved into the App.
  const std::uint16_t tor_port = answer->result->socks_port;
  handle_app_event(app(), std::move(*answer));
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_EQ(app().net.vpn.error, "");
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Tor{tor_port}));
  EXPECT_EQ(proxy_of(app().tabs.list[0]), bridge_proxy());
  ASSERT_TRUE(app().net.tor.process);
  const int first_pid = app().net.tor.process->pid();

  // Leaving the route ends Tor; a start the user left before it answered
  // is not used and leaves no child behind.
  command(R"({"cmd":"vpn","action":"off"})");
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that was not
  // yet waited for would still count as existing, so this also requires it to be reaped.
  EXPECT_NE(::kill(first_pid, 0), 0);
  command(R"({"cmd":"vpn","action":"tor"})");
  command(R"({"cmd":"vpn","action":"off"})");
  auto late = next_tor_result();
  ASSERT_TRUE(late);
  // An abandoned start may come back as a failure without a child. The -1 must not reach kill,
  // where it would address every process instead of one, hence the check further down.
  const int late_pid = late->result ? late->result->child.pid : -1;
  handle_app_event(app(), std::move(*late));
  EXPECT_EQ(app().net.vpn.route, "off");
  // The bridge itself stays up after the route is left, now passing traffic straight through.
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Direct{}));
  EXPECT_FALSE(app().net.tor.process);
  EXPECT_EQ(app().net.vpn.error, "");
  if (late_pid > 0) {
    EXPECT_NE(::kill(late_pid, 0), 0) << "the late child is ended";
  }
}

// Two starts are in flight at once and both will answer. The first answer is out of date, so its
// child is ended and the App stays busy until the second arrives.
TEST_F(VpnTabs, ANewerTorStartEndsTheOlderOne) {
  start(with_tor_standin());
  command(R"({"cmd":"vpn","action":"tor"})");
  command(R"({"cmd":"vpn","action":"torRestart"})");
  auto first = next_tor_result();
  ASSERT_TRUE(first);
  const int first_pid = first->result ? first->result->child.pid : -1;
  handle_app_event(app(), std::move(*first));
  if (first_pid > 0) {
    EXPECT_NE(::kill(first_pid, 0), 0) << "the older start's child is ended";
  }
  EXPECT_TRUE(app().net.vpn.busy) << "the newer start is still awaited";
  auto second = next_tor_result();
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->result.has_value()) << second->result.error();
  // Read before the move; the bridge must end up on the second start's port.
  const std::uint16_t port = second->result->socks_port;
  handle_app_event(app(), std::move(*second));
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Tor{port}));
}

// PATH with the WARP stand-in's folder first, for one test.
class WarpOnPath {
 public:
  // The old value is copied first because setenv may invalidate the pointer getenv returned; an
  // unset PATH is treated as empty. The old entries stay behind the new folder, so other programs
  // are still found.
  WarpOnPath() : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::filesystem::copy_file(std::filesystem::path(LUMRA_TESTS_DIR) / "vpn/testing/warp-cli", dir_ / "warp-cli");
    ::setenv("PATH", (dir_.path().string() + ":" + old_).c_str(), 1);
  }
  ~WarpOnPath() { ::setenv("PATH", old_.c_str(), 1); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  lumra::testing::TempDir dir_;
  std::string old_;
};

TEST_F(VpnTabs, WarpCarriesTheTabsAndItsLossNeverFallsBackToDirect) {
  WarpOnPath warp;
  start(storage::default_store());
  open_first_tabs(app(), {"https://first.test/"}, {}, 0);

  command(R"({"cmd":"vpn","action":"warp"})");
  EXPECT_TRUE(app().net.vpn.busy);
  ASSERT_TRUE(handle_events_until<WarpToggled>());
  EXPECT_EQ(app().net.vpn.route, "warp");
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_FALSE(app().net.vpn.warp_busy);
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Warp{40000}));
  EXPECT_EQ(proxy_of(app().tabs.list[0]), bridge_proxy());
  // The log shows the client was really told to switch to proxy mode, which the App's own state
  // could not prove.
  EXPECT_NE(lumra::testing::read_file(warp / "calls.log").find("--accept-tos mode proxy"), std::string::npos);

  // WARP drops: the next status read turns the kill switch on, and the tabs
  // stay behind the bridge, whose route still points at WARP.
  lumra::testing::write_file(warp / "status.json", R"({"status":"Disconnected","reason":"Network"})");
  command(R"({"cmd":"warp","action":"check"})");
  // A status read the connect started may still come first: wait for this one.
  ASSERT_TRUE(handle_events_while([&] { return app().net.vpn.warp_status != "Disconnected"; }));
  // The error is shown, yet the bridge's route and the tab's proxy below stay the same: traffic
  // stops rather than going out directly.
  EXPECT_EQ(app().net.vpn.error, vpn::text_kill_switch);
  EXPECT_EQ(app().net.vpn.bridge->route(), socks::VpnRoute(socks::route::Warp{40000}));
  EXPECT_EQ(proxy_of(app().tabs.list[0]), bridge_proxy());
}

TEST_F(VpnTabs, WithoutTorOrWarpTheRouteSaysSoAndIsNotLeftBusy) {
  storage::Store store = storage::default_store();
  // A path that does not exist; together with the PATH set below it keeps a Tor installed on the
  // machine from being found.
  store.settings.vpn_tor_path = "/nonexistent/tor";
  start(std::move(store));
  // Kept as a copy, so that it survives the change and can be put back at the end of the test.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  command(R"({"cmd":"vpn","action":"tor"})");
  // No event is handled in between, so the missing program has to be reported by the command
  // itself.
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_TRUE(app().net.vpn.error.starts_with("Tor не найден.")) << app().net.vpn.error;

  command(R"({"cmd":"vpn","action":"warp"})");
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_EQ(app().net.vpn.error, vpn::text_warp_missing);
  EXPECT_EQ(app().status, vpn::text_warp_missing);

  // A saved "warp" route at start with no client: not left busy either.
  app().net.vpn.route = "warp";
  // Takes the startup path this time, which has to clear the busy state in the same way as the
  // command.
  net::restore_vpn_route(app());
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_EQ(app().net.vpn.warp_status, "Missing");
  ::setenv("PATH", path.c_str(), 1);
}

TEST_F(VpnTabs, WithoutWarpsAppItsDownloadPageOpens) {
  auto desktop = std::make_unique<platform::system::fake::FakeDesktop>();
  // Ownership moves into the App below; this plain pointer stays usable only while the App keeps
  // the desktop service.
  auto* opened = desktop.get();
  platform::system::SystemServices system;
  system.desktop = std::move(desktop);
  system.processes = std::make_unique<platform::system::fake::FakeProcesses>();
  make_app({.system = std::move(system)});
  app_made_ = true;
  command(R"({"cmd":"warpOpen"})");
  command(R"({"cmd":"warpInstall"})");
  // Opening the app and installing it both lead to the download page here, so the same address is
  // expected twice.
  EXPECT_EQ(opened->opened_urls, (std::vector<std::string>{net::kWarpDownloadPage, net::kWarpDownloadPage}));
}

TEST(MusicContext, TheNameIsTheFnv1aHashOfTheConfiguration) {
  settings::Settings st;
  // Spelled untidily on purpose: before hashing, the kind and host are lower-cased, blanks around
  // the host are dropped and "+080" is read as the number 80.
  st.proxy_kind = "HTTP";
  st.proxy_host = " Proxy.Example ";
  st.proxy_port = "+080";
  // FNV-1a 64 of "http|proxy.example|80".
  EXPECT_EQ(tabs::music_context_name(st), "082c5344e2b51e5b");

  settings::Settings lower = st;
  lower.proxy_host = "proxy.example";
  lower.proxy_port = "80";
  EXPECT_EQ(tabs::music_context_name(lower), tabs::music_context_name(st)) << "host case and port spelling do not matter";
  settings::Settings socks = lower;
  socks.proxy_kind = "socks5";
  // The kind is part of the hashed text, so the same host and port under another kind gets a
  // context of its own.
  EXPECT_NE(tabs::music_context_name(socks), tabs::music_context_name(lower));
  settings::Settings empty;
  empty.proxy_host = "proxy.example";
  // Port 0 is not usable, so there is no name at all rather than the hash of an incomplete
  // configuration.
  empty.proxy_port = "0";
  EXPECT_FALSE(tabs::music_context_name(empty));

}

}  // namespace
}  // namespace lumra::app::test
