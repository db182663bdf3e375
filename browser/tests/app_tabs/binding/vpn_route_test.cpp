/*
 * Checks how the private network state alone picks a view's route name and proxy, without an app
 * or any views.
 */
#include <gtest/gtest.h>

#include "app/tabs/binding/app_tabs_host.hpp"

namespace lumra::app::tabs {
namespace {

TEST(VpnRoute, ChoiceByPrivateNetworkState) {
  vpn::VpnState state;
  EXPECT_EQ(vpn_route_choice(state, "default"), (RouteChoice{"default", std::nullopt}));
  state.private_tor = true;  // no bridge yet: nothing may leave directly
  EXPECT_EQ(vpn_route_choice(state, "default"),
            (RouteChoice{"default", platform::ProxySettings{"socks5://127.0.0.1:9", {}}}));
  // Once a port is known, it appears in both the route name and the proxy address.
  state.tabs_port = 40123;
  EXPECT_EQ(vpn_route_choice(state, "default"),
            (RouteChoice{"vpn-40123", platform::ProxySettings{"socks5://127.0.0.1:40123", {}}}));
}

}  // namespace
}  // namespace lumra::app::tabs
