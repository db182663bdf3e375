/*
 * Proves that a private session starts closed and opens only for Tor. The bridge exists from
 * construction with a blocked route, the tabs are bound to its port at once, and a later Tor
 * result changes the route behind that same port. A real echo server on the loopback address shows
 * whether a connection gets through, not just what the state claims. The last test needs no
 * servers and checks the choices made from the state alone.
 */
#include <gtest/gtest.h>

#include "vpn/route_switch.hpp"
#include "vpn/testing/loopback_servers.hpp"
#include "vpn/vpn_command.hpp"
#include "vpn/vpn_fixture.hpp"
#include "vpn/web_view_route.hpp"

namespace lumra::vpn::testing {
namespace {

using socks::route::Blocked;
using socks::route::Tor;

// A private Tor session: its pages must never reach anything but Tor.
class PrivateTorTest : public VpnRoutesTest {
 protected:
  void SetUp() override {
    VpnStartup startup;
    startup.private_tor = true;
    // The saved route says "off", which would normally mean a direct connection; private_tor has
    // to win over it.
    startup.saved_route = "off";
    state_ = make_vpn_state(startup);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the bridge
    // without checking it again.
    ASSERT_TRUE(state_.bridge);
  }

  // What a CONNECT to a local echo server gets from the session's bridge.
  std::optional<std::uint8_t> connect_reply() {
    auto client = open_client(state_.bridge->port());
    return socks_connect(client, ipv4_request("127.0.0.1", echo_.port()));
  }

  LoopbackServer echo_{echo_handler};
};

TEST_F(PrivateTorTest, FailsClosedFromConstructionUntilTorIsReady) {
  EXPECT_EQ(state_.route, "tor");
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Blocked{}));
  EXPECT_EQ(state_.tabs_port, state_.bridge->port()) << "the first tabs are already built for the bridge";
  EXPECT_EQ(route_proxy(state_), (WebViewProxy{"socks5", "127.0.0.1", state_.bridge->port()}));
  EXPECT_FALSE(webrtc_allowed(state_));
  EXPECT_EQ(connect_reply(), 0x02) << "connection not allowed";
  // The reply alone could come after a connection had been made; a count of zero shows that the
  // echo server was never reached.
  EXPECT_EQ(echo_.accepted(), 0);

  restore_vpn_route(state_, services_);
  EXPECT_EQ(tor_starts_, 1);
  on_tor_result(state_, services_, std::unexpected(std::string("tor.exe завершился с кодом exit code: 1. Лог пуст.")));
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Blocked{})) << "a failed Tor leaves the session closed";
  EXPECT_EQ(connect_reply(), 0x02);

  // The tabs were built for this port, so Tor's arrival must change only the route behind it. A
  // new port would cut them off.
  const auto port = state_.bridge->port();
  on_tor_result(state_, services_, std::uint16_t{9050});
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Tor{9050}));
  EXPECT_EQ(state_.bridge->port(), port);
  EXPECT_TRUE(recreated_.empty()) << "the tabs were on the bridge from the start";
}

TEST_F(PrivateTorTest, NoOtherRouteCanBeChosen) {
  settings_.proxy_host = "127.0.0.1";
  settings_.proxy_port = "1080";
  // Three real routes and one unknown name get the same refusal, and the bridge stays blocked
  // after each of them.
  for (const char* name : {"off", "proxy", "warp", "bogus"}) {
    handle_vpn_command(state_, services_, vpn_command(name));
    EXPECT_EQ(state_.route, "tor") << name;
    EXPECT_EQ(state_.error, text_private_tor_only) << name;
    EXPECT_EQ(bridge_route(), socks::VpnRoute(Blocked{})) << name;
    EXPECT_TRUE(state_.tabs_port) << name;
  }
  // Both WARP answers are tried, since a success would otherwise switch the route and a failure
  // could touch the bridge.
  on_warp_proxy_result(state_, services_, true, 40000);
  on_warp_proxy_result(state_, services_, false, 0);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Blocked{})) << "WARP never takes a Tor session over";
  EXPECT_TRUE(warp_actions_.empty());
  EXPECT_EQ(tor_stops_, 0);
  EXPECT_EQ(connect_reply(), 0x02);
}

TEST_F(PrivateTorTest, TorRestartClosesTheSessionUntilTheNewTorIsReady) {
  // The session is opened first, so that the restart has a working route to close. The single
  // start counted below is the restart's own.
  on_tor_result(state_, services_, std::uint16_t{9050});
  handle_vpn_command(state_, services_, vpn_command("torRestart"));
  EXPECT_EQ(tor_stops_, 1);
  EXPECT_EQ(tor_starts_, 1);
  EXPECT_EQ(bridge_route(), socks::VpnRoute(Blocked{})) << "the old Tor port may be anyone's now";
}

TEST(PrivateTorNetwork, TabsOfAPrivateSessionWithoutBridgeGetNoNetwork) {
  // Built by hand with no bridge and no tabs port, as when the bridge could not be started.
  VpnState state;
  state.private_tor = true;
  EXPECT_TRUE(std::holds_alternative<tab_network::None>(vpn_tab_network(state)));
  EXPECT_FALSE(webrtc_allowed(state));
  // The program's own requests take the tabs' way, or none.
  EXPECT_EQ(own_request_route(state), (base::OwnRequestRoute{.proxy = std::nullopt, .closed = true}));
  state.tabs_port = 4242;
  ASSERT_TRUE(std::holds_alternative<tab_network::Bridge>(vpn_tab_network(state)));
  EXPECT_EQ(std::get<tab_network::Bridge>(vpn_tab_network(state)).port, 4242);
  EXPECT_EQ(own_request_route(state), (base::OwnRequestRoute{.proxy = "socks5h://127.0.0.1:4242"}));
  // With a tabs port set, requests keep to the bridge whether or not the session is private; the
  // flag matters only once the port is gone.
  state.private_tor = false;
  EXPECT_EQ(own_request_route(state), (base::OwnRequestRoute{.proxy = "socks5h://127.0.0.1:4242"}));
  state.tabs_port.reset();
  EXPECT_TRUE(std::holds_alternative<tab_network::Default>(vpn_tab_network(state)));
  EXPECT_EQ(own_request_route(state), base::OwnRequestRoute{});
  EXPECT_FALSE(route_proxy(state));
  EXPECT_TRUE(webrtc_allowed(state));
  EXPECT_EQ(vpn_context_folder_name(51234), "webview-vpn-51234");
}

}  // namespace
}  // namespace lumra::vpn::testing
