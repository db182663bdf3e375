/*
 * Follows the state through route switches and through the later answers of Tor and WARP. A switch
 * to the proxy takes effect at once, while Tor and WARP only mark the state busy, and the bridge
 * keeps its earlier route until on_tor_result or on_warp_proxy_result arrives. The fixture records
 * saves, status texts, re-created views and starts or stops, so the tests also see what must not
 * happen. The tabs depend on the bridge's port alone, which is why changing between routes does
 * not disturb them.
 */
#include "vpn/route_switch.hpp"

#include <gtest/gtest.h>

#include "vpn/vpn_fixture.hpp"

namespace lumra::vpn::testing {
namespace {

using socks::route::Direct;
using socks::route::Tor;
using socks::route::Upstream;
using socks::route::Warp;

TEST_F(VpnRoutesTest, ProxyRouteAppliesTheUpstreamAndPutsTabsOnTheBridge) {
  settings_.proxy_host = " 127.0.0.1 ";
  settings_.proxy_port = "+1080";
  switch_vpn_route(state_, services_, "proxy");

  ASSERT_TRUE(state_.bridge);
  const auto port = state_.bridge->port();
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1080, std::nullopt}));
  EXPECT_EQ(state_.route, "proxy");
  EXPECT_FALSE(state_.busy);
  EXPECT_EQ(state_.error, "");
  EXPECT_EQ(state_.tabs_port, port);
  EXPECT_EQ(recreated_, (std::vector<std::optional<std::uint16_t>>{port})) << "views re-created after tabs_port is set";
  EXPECT_EQ(contexts_, (std::vector<std::optional<std::uint16_t>>{port}));
  EXPECT_EQ(state_.route_since, now_);
  EXPECT_EQ(status_, "VPN: свой SOCKS5-прокси. Новые вкладки идут через локальный форвардер 127.0.0.1:" +
                         std::to_string(port) + ".");
  ASSERT_FALSE(saved_.empty());
  EXPECT_EQ(saved_.back().route, "proxy");
  // Choosing the proxy stops Tor even though this test never started it, so the stop has to be
  // harmless when nothing runs.
  EXPECT_EQ(tor_stops_, 1);
}

TEST_F(VpnRoutesTest, ProxyPortTextRules) {
  // The port may have spaces around it and one leading plus, and must then be digits from 0 to
  // 65535. "65536" is out of range, and "1 080" fails because only the outer spaces are trimmed.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1080", true}, {"+1080", true}, {" 1080 ", true}, {"0", true},   {"65535", true},
      {"-1", false},  {"65536", false}, {"", false},      {"10a", false}, {"+", false}, {"1 080", false},
  };
  for (const auto& [port, ok] : cases) {
    // Each port starts from a new state and an empty save list; otherwise the route or error of
    // the case before could make a wrong result look right.
    VpnState fresh;
    state_ = std::move(fresh);
    saved_.clear();
    settings_.proxy_host = "127.0.0.1";
    settings_.proxy_port = port;
    switch_vpn_route(state_, services_, "proxy");
    EXPECT_EQ(state_.route, ok ? "proxy" : "off") << port;
    EXPECT_EQ(state_.error, ok ? "" : text_proxy_invalid) << port;
    EXPECT_EQ(saved_.empty(), !ok) << port << ": a refused address saves nothing";
  }
}

TEST_F(VpnRoutesTest, EmptyProxyHostIsRefused) {
  // The host is trimmed before it is checked, so two spaces count as empty. The refusal comes
  // before a bridge is started.
  settings_.proxy_host = "  ";
  settings_.proxy_port = "1080";
  switch_vpn_route(state_, services_, "proxy");
  EXPECT_EQ(state_.error, text_proxy_invalid);
  EXPECT_EQ(status_, text_proxy_invalid);
  EXPECT_FALSE(state_.bridge);
}

TEST_F(VpnRoutesTest, SwitchingBetweenRoutesKeepsTheBridgeAndTheTabs) {
  settings_.proxy_host = "127.0.0.1";
  settings_.proxy_port = "1080";
  switch_vpn_route(state_, services_, "proxy");
  const auto port = state_.bridge->port();

  switch_vpn_route(state_, services_, "tor");
  EXPECT_TRUE(state_.busy);
  EXPECT_EQ(tor_starts_, 1);
  // Tabs already on the bridge keep going through the proxy while Tor starts, so there is no gap
  // in which they would go direct.
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1080, std::nullopt})) << "until Tor answers";

  // The clock is moved so that route_since can tell the two moments apart: it must show when Tor
  // became ready, not when the proxy was chosen.
  now_ += std::chrono::seconds(5);
  on_tor_result(state_, services_, std::uint16_t{9050});
  EXPECT_FALSE(state_.busy);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Tor{9050}));
  EXPECT_EQ(state_.route_since, now_);
  EXPECT_EQ(state_.bridge->port(), port);
  // The one re-creation is from the first switch to the proxy. Since the port stays the same, the
  // views need not know about the new route.
  EXPECT_EQ(recreated_.size(), 1u) << "no web view is re-created when only the route changes";
  EXPECT_EQ(contexts_.size(), 1u);
}

TEST_F(VpnRoutesTest, OffGoesDirectAndTakesTabsOffTheBridge) {
  settings_.proxy_host = "127.0.0.1";
  settings_.proxy_port = "1080";
  switch_vpn_route(state_, services_, "proxy");
  switch_vpn_route(state_, services_, "off");
  // The bridge itself keeps running and is only set to direct, while the tabs leave it: their port
  // is cleared and the views are built again without one.
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Direct{}));
  EXPECT_EQ(state_.route, "off");
  EXPECT_FALSE(state_.tabs_port);
  EXPECT_FALSE(state_.route_since);
  EXPECT_EQ(recreated_.back(), std::nullopt);
  EXPECT_EQ(contexts_.back(), std::nullopt) << "the VPN context is dropped";
  EXPECT_EQ(status_, text_vpn_off);
  EXPECT_EQ(saved_.back().route, "off");
  EXPECT_TRUE(warp_actions_.empty()) << "WARP itself is not disconnected";
}

TEST_F(VpnRoutesTest, WarpWaitsForItsAnswerAndTheKillSwitchNeverGoesDirect) {
  settings_.proxy_host = "127.0.0.1";
  settings_.proxy_port = "1080";
  switch_vpn_route(state_, services_, "proxy");
  switch_vpn_route(state_, services_, "warp");
  EXPECT_EQ(state_.route, "warp");
  EXPECT_TRUE(state_.busy);
  EXPECT_EQ(warp_actions_, std::vector<std::string>{"connect"});
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1080, std::nullopt}));

  // WARP reports failure while the user expects protection. The error is shown and the wait ends,
  // but the bridge stays on the old proxy.
  on_warp_proxy_result(state_, services_, false, 0);
  EXPECT_EQ(state_.error, text_kill_switch);
  EXPECT_EQ(status_, text_kill_switch);
  EXPECT_FALSE(state_.busy);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1080, std::nullopt}));

  // A later success is taken without a new switch, because the route is still "warp"; it also
  // clears the error.
  on_warp_proxy_result(state_, services_, true, 40000);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Warp{40000}));
  EXPECT_EQ(state_.error, "");
}

TEST_F(VpnRoutesTest, WarpResultByRoute) {
  struct Case {
    std::string route;
    bool ok;
    std::string route_after;
    std::optional<socks::VpnRoute> bridge_after;  // none: no bridge was started
  };
  // Without a bridge in the starting state, the table shows which answers start one. A success
  // moves "off" and "proxy" to "warp", a failure on "off" starts a direct bridge, and on "tor"
  // both answers are ignored.
  const std::vector<Case> cases = {
      {"off", true, "warp", socks::VpnRoute(Warp{40000})},
      {"off", false, "off", socks::VpnRoute(Direct{})},
      {"proxy", true, "warp", socks::VpnRoute(Warp{40000})},
      {"proxy", false, "proxy", std::nullopt},
      {"tor", true, "tor", std::nullopt},
      {"tor", false, "tor", std::nullopt},
  };
  for (const auto& c : cases) {
    state_ = VpnState{};
    state_.route = c.route;
    on_warp_proxy_result(state_, services_, c.ok, 40000);
    EXPECT_EQ(state_.route, c.route_after) << c.route << " " << c.ok;
    EXPECT_EQ(state_.bridge != nullptr, c.bridge_after.has_value()) << c.route << " " << c.ok;
    // The bridge is checked first because bridge_route() has nothing to ask when none was started.
    if (state_.bridge && c.bridge_after) {
      EXPECT_EQ(bridge_route(), *c.bridge_after) << c.route << " " << c.ok;
    }
    // Having a bridge is not enough to move the tabs: after a failure on "off" it runs, but the
    // tabs stay off it.
    EXPECT_EQ(state_.tabs_port.has_value(), c.ok && c.route != "tor") << c.route << " " << c.ok;
  }
}

TEST_F(VpnRoutesTest, MissingWarpClientAndUnknownNames) {
  // The missing client is noticed before anything is sent to WARP, so the route stays as it was
  // and the list of actions is empty.
  warp_installed_ = false;
  switch_vpn_route(state_, services_, "warp");
  EXPECT_EQ(state_.route, "off");
  EXPECT_EQ(state_.error, text_warp_missing);
  EXPECT_TRUE(warp_actions_.empty());

  switch_vpn_route(state_, services_, "vpn2");
  EXPECT_EQ(state_.route, "off");
  EXPECT_EQ(state_.error, text_unknown_route);
  EXPECT_EQ(saved_.size(), 1u);
}

TEST_F(VpnRoutesTest, TorFailureKeepsTheBridgeRoute) {
  // The state is set by hand, with a bridge already on the direct route, so any change of that
  // route would have to come from the failed result.
  state_.route = "tor";
  (void)ensure_socks_bridge(state_, Direct{});
  on_tor_result(state_, services_, std::unexpected(std::string("Tor не подключился за 90 секунд. Лог пуст.")));
  EXPECT_EQ(state_.error, "Tor не подключился за 90 секунд. Лог пуст.");
  EXPECT_EQ(status_, state_.error);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Direct{}));
}

TEST_F(VpnRoutesTest, SettingTheProxyReappliesOnlyOnTheProxyRoute) {
  // Host and port are trimmed before they are stored, so the settings hold the clean text even on
  // a route that does not use them.
  set_vpn_proxy(state_, services_, " 127.0.0.1 ", " 1081 ", std::nullopt);
  EXPECT_EQ(settings_.proxy_host, "127.0.0.1");
  EXPECT_EQ(settings_.proxy_port, "1081");
  EXPECT_FALSE(state_.bridge) << "route off: only stored";
  EXPECT_EQ(saved_.size(), 1u);

  switch_vpn_route(state_, services_, "proxy");
  const socks::SocksCredentials login{"alice", "pw"};
  // Now the proxy route is active, so the new port and login must reach the bridge at once,
  // without another switch.
  set_vpn_proxy(state_, services_, "127.0.0.1", "1082", login);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1082, login}));

  const auto saves = saved_.size();
  // "port" is not a number, so the bridge keeps the last address that worked, 1082 with its login.
  set_vpn_proxy(state_, services_, "127.0.0.1", "port", std::nullopt);
  EXPECT_EQ(state_.error, text_proxy_invalid);
  EXPECT_EQ(settings_.proxy_port, "port") << "kept as typed";
  EXPECT_EQ(saved_.size(), saves) << "not saved when the address does not check";
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Upstream{"127.0.0.1", 1082, login}));
}

TEST_F(VpnRoutesTest, RestoreBringsTheSavedRouteUp) {
  state_.route = "warp";
  warp_installed_ = false;
  restore_vpn_route(state_, services_);
  EXPECT_FALSE(state_.busy) << "nothing would ever clear busy without a client";
  // Restoring asks WARP to connect even without a client; what depends on the client is only
  // whether the state waits for an answer.
  EXPECT_EQ(warp_actions_, std::vector<std::string>{"connect"});

  state_.route = "warp";
  warp_installed_ = true;
  restore_vpn_route(state_, services_);
  EXPECT_TRUE(state_.busy);

  // A new state drops what the WARP part left behind, so the bridge found below was started by
  // restoring Tor.
  state_ = VpnState{};
  state_.route = "tor";
  restore_vpn_route(state_, services_);
  EXPECT_EQ(tor_starts_, 1);
  ASSERT_TRUE(state_.bridge);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(socks::route::Blocked{})) << "tabs wait for Tor, never go direct";
  EXPECT_EQ(state_.tabs_port, state_.bridge->port());

  state_ = VpnState{};
  restore_vpn_route(state_, services_);
  EXPECT_FALSE(state_.bridge) << "off: nothing starts";
}

TEST(VpnStateStart, RouteAndCountryFromTheSettings) {
  // Spaces around the saved name are trimmed, but the name must match exactly: "Tor" with a
  // capital falls back to "off", as an empty setting does.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {" proxy ", "proxy"}, {"warp", "warp"}, {"tor", "tor"}, {"off", "off"}, {"Tor", "off"}, {"", "off"}};
  for (const auto& [saved, expected] : routes) {
    VpnStartup startup;
    startup.saved_route = saved;
    EXPECT_EQ(make_vpn_state(startup).route, expected) << saved;
  }
  VpnStartup startup;
  startup.saved_country = " de ";
  // A fixed time makes the result exact: the last WARP check is set to 60 seconds before 5:00:00,
  // which is 4:59:00.
  startup.now = Clock::time_point(std::chrono::hours(5));
  const VpnState state = make_vpn_state(startup);
  EXPECT_EQ(state.country, "DE");
  EXPECT_EQ(state.warp_checked_at, startup.now - std::chrono::seconds(60));
  EXPECT_EQ(state.warp_status, "Unknown");
  EXPECT_FALSE(state.bridge) << "no bridge before the first route hand-over";
}

}  // namespace
}  // namespace lumra::vpn::testing
