/*
 * Derives from the VPN state how tabs and the program's own requests reach the network, with
 * vpn_tab_network making the choice that own_request_route translates.
 */
#include "vpn/web_view_route.hpp"

namespace lumra::vpn {

TabNetwork vpn_tab_network(const VpnState& state) {
  // The bridge is tested first, so a private session gets None only while it has no port.
  if (state.tabs_port) return tab_network::Bridge{*state.tabs_port};
  if (state.private_tor) return tab_network::None{};
  return tab_network::Default{};
}

base::OwnRequestRoute own_request_route(const VpnState& state) {
  const TabNetwork network = vpn_tab_network(state);
  // With "socks5h" the proxy resolves host names, so no local DNS lookup gives them away.
  if (const auto* bridge = std::get_if<tab_network::Bridge>(&network))
    return {.proxy = "socks5h://127.0.0.1:" + std::to_string(bridge->port)};
  return {.proxy = std::nullopt, .closed = std::holds_alternative<tab_network::None>(network)};
}

std::optional<WebViewProxy> route_proxy(const VpnState& state) {
  if (!state.tabs_port) return std::nullopt;
  return WebViewProxy{"socks5", "127.0.0.1", *state.tabs_port};
}

bool webrtc_allowed(const VpnState& state) { return !state.tabs_port && !state.private_tor; }

std::string vpn_context_folder_name(std::uint16_t port) { return "webview-vpn-" + std::to_string(port); }

}  // namespace lumra::vpn
