#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "vpn/vpn_services.hpp"
#include "vpn/vpn_state.hpp"

namespace lumra::vpn {

// The VPN panel's values in the view model (the WARP keys are WARP's own).
struct VpnViewModel {
  std::string route;                 // vpnRoute
  bool busy = false;                 // vpnBusy
  std::string error;                 // vpnError
  bool active = false;               // vpnActive
  std::string in_force;              // vpnInForce: the route the tabs really take ("off" when direct)
  std::optional<std::uint16_t> port; // vpnPort, null without a bridge
  std::uint64_t connections = 0;     // vpnConnections
  std::uint64_t bytes_up = 0;        // vpnBytesUp
  std::uint64_t bytes_down = 0;      // vpnBytesDown
  std::uint64_t uptime_secs = 0;     // vpnUptime
  bool tor_available = false;        // vpnTorAvailable
  std::string tor_path;              // vpnTorPath
  std::string proxy_host;            // vpnProxyHost
  std::string proxy_port;            // vpnProxyPort
  std::string proxy_user;            // vpnProxyUser (the password is never shown)
  std::string country;               // vpnCountry
  bool private_tor = false;          // vpnPrivateTor
};

[[nodiscard]] VpnViewModel build_vpn_view_model(const VpnState& state, const VpnSettings& settings,
                                                const std::optional<socks::SocksCredentials>& login,
                                                Clock::time_point now);

// Adds the keys above to the view model object.
void write_vpn_keys(const VpnViewModel& model, nlohmann::json& view);

}  // namespace lumra::vpn
