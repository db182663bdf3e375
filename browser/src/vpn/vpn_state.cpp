/*
 * Builds the VPN state the program starts with, from saved settings text that may hold anything.
 * An unknown route becomes off.
 */
#include "vpn/vpn_state.hpp"

#include <array>

#include "vpn/text_rules.hpp"

namespace lumra::vpn {

std::string saved_route_name(std::string_view saved) {
  const std::string name(trim_blank(saved));
  for (std::string_view known : std::array{route_name::off, route_name::proxy, route_name::warp, route_name::tor}) {
    if (name == known) return name;
  }
  return std::string(route_name::off);
}

// Cleans the text without checking it: " deu" gives "DEU".
std::string saved_country_code(std::string_view saved) { return ascii_upper(trim_blank(saved)); }

VpnState make_vpn_state(VpnStartup startup) {
  VpnState state;
  state.private_tor = startup.private_tor;
  // A private Tor session ignores the saved route.
  state.route = startup.private_tor ? std::string(route_name::tor) : saved_route_name(startup.saved_route);
  state.country = saved_country_code(startup.saved_country);
  state.tor_found = startup.tor_found;
  state.warp_checked_at = startup.now - std::chrono::seconds(60);
  state.bridge_options = std::move(startup.bridge_options);
  if (state.private_tor) {
    // If this fails the tabs stay without network (see vpn_tab_network);
    // the next route hand-over tries to start the bridge again.
    auto bridge = socks::SocksBridge::start(socks::route::Blocked{}, state.bridge_options);
    // The bridge starts out Blocked, so it refuses every CONNECT until it is given another route.
    // If it did not start, both ports keep their defaults.
    if (bridge) {
      state.bridge = std::move(*bridge);
      state.tabs_port = state.bridge->port();
      state.context_port = state.tabs_port;
    }
  }
  return state;
}

}  // namespace lumra::vpn
