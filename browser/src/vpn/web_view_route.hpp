#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/http_client.hpp"
#include "vpn/vpn_state.hpp"

namespace lumra::vpn {

// The proxy a web-view context is given, as a typed value (the platform
// turns it into the engine's own proxy settings, never into a command line).
struct WebViewProxy {
  std::string scheme;  // "socks5"
  std::string host;    // "127.0.0.1"
  std::uint16_t port = 0;
  bool operator==(const WebViewProxy&) const = default;
};

// How a new tab web view reaches the network.
namespace tab_network {
struct Default {};                       // the default context, no proxy
struct Bridge { std::uint16_t port; };   // the shared VPN context for this bridge port
struct None {};                          // a private Tor session without a bridge: no network at all
}  // namespace tab_network
using TabNetwork = std::variant<tab_network::Default, tab_network::Bridge, tab_network::None>;

[[nodiscard]] TabNetwork vpn_tab_network(const VpnState& state);

// The route of the program's own requests: the tabs' route. Through the
// bridge while the tabs go through it, closed while a private Tor session
// has none, else direct.
[[nodiscard]] base::OwnRequestRoute own_request_route(const VpnState& state);

// The bridge as the proxy of the VPN context, when tabs are on the VPN route.
[[nodiscard]] std::optional<WebViewProxy> route_proxy(const VpnState& state);

// WebRTC would send UDP around the proxy, so proxied routes turn it off.
[[nodiscard]] bool webrtc_allowed(const VpnState& state);

// The VPN context's data folder name in the data directory ("webview-vpn-<port>").
[[nodiscard]] std::string vpn_context_folder_name(std::uint16_t port);

}  // namespace lumra::vpn
