#include "vpn/web_view_route.hpp"

namespace lumra::vpn {

TabNetwork vpn_tab_network(const VpnState& state) {
  if (state.tabs_port) return tab_network::Bridge{*state.tabs_port};
  if (state.private_tor) return tab_network::None{};
  return tab_network::Default{};
}

std::optional<WebViewProxy> route_proxy(const VpnState& state) {
  if (!state.tabs_port) return std::nullopt;
  return WebViewProxy{"socks5", "127.0.0.1", *state.tabs_port};
}

bool webrtc_allowed(const VpnState& state) { return !state.tabs_port && !state.private_tor; }

std::string vpn_context_folder_name(std::uint16_t port) { return "webview-vpn-" + std::to_string(port); }

}  // namespace lumra::vpn
