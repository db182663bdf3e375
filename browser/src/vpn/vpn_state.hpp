#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vpn/socks/bridge_options.hpp"
#include "vpn/socks/socks_bridge.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn {

using socks::VpnRoute;
using Clock = std::chrono::steady_clock;

// The route names the user chooses between.
namespace route_name {
inline constexpr std::string_view off = "off";
inline constexpr std::string_view proxy = "proxy";
inline constexpr std::string_view warp = "warp";
inline constexpr std::string_view tor = "tor";
}  // namespace route_name

// The VPN members of the application object; only the main thread touches
// them. The running Tor child is kept by the Tor feature beside this.
struct VpnState {
  std::string route{route_name::off};  // "off", "proxy", "warp" or "tor"
  bool busy = false;              // a route is being brought up
  std::string error;              // last route error, empty when none
  std::string country;            // Tor exit country, upper case or empty
  bool tor_found = false;
  bool private_tor = false;       // this process is a private Tor session

  std::string warp_status = "Unknown";
  std::string warp_error;
  bool warp_busy = false;
  bool warp_auto_pending = false;
  Clock::time_point warp_checked_at{};
  std::optional<Clock::time_point> warp_since;

  std::unique_ptr<socks::SocksBridge> bridge;
  socks::BridgeOptions bridge_options;        // limits for the bridge when it starts
  std::optional<Clock::time_point> route_since;  // last successful apply_vpn_route
  std::optional<std::uint16_t> tabs_port;     // set: tab web views are built for this bridge port
  std::optional<std::uint16_t> context_port;  // the port the shared VPN web-view context was made for
};

// What the state is built from when the application object is made.
struct VpnStartup {
  bool private_tor = false;    // LUMRA_PRIVATE_TOR is "1"
  std::string saved_route;     // Settings vpn_route
  std::string saved_country;   // Settings vpn_country
  bool tor_found = false;      // the Tor lookup with Settings vpn_tor_path
  socks::BridgeOptions bridge_options;
  Clock::time_point now = Clock::now();
};

// A private Tor session starts its bridge here, refusing every connection
// until Tor is ready, and builds its tabs for that bridge from the start,
// so no page of the session ever goes out directly.
[[nodiscard]] VpnState make_vpn_state(VpnStartup startup);

// Settings vpn_route trimmed when it names a route, else "off".
[[nodiscard]] std::string saved_route_name(std::string_view saved);
// Trimmed and in ASCII upper case.
[[nodiscard]] std::string saved_country_code(std::string_view saved);

}  // namespace lumra::vpn
