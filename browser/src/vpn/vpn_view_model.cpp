/*
 * Flattens the VPN state, the settings and the proxy login into one plain value, then writes that
 * value out as JSON keys. build_vpn_view_model reads the live bridge once and changes nothing;
 * write_vpn_keys sees only the finished value, so it needs neither bridge nor state. The chosen
 * route and the route in force travel as separate values, because they can differ.
 */
#include "vpn/vpn_view_model.hpp"

#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

namespace lumra::vpn {

namespace {

// The name of the route the bridge carries. A closed bridge is a private
// Tor session waiting for Tor.
std::string_view route_name_of(const socks::VpnRoute& route) {
  // The last branch takes whatever is not Direct, Upstream or Warp, so a new route type would be
  // shown as "tor" without a compile error. The returned views point at static constants and
  // outlive the route.
  return std::visit(
      [](const auto& r) -> std::string_view {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, socks::route::Direct>) return route_name::off;
        else if constexpr (std::is_same_v<R, socks::route::Upstream>) return route_name::proxy;
        else if constexpr (std::is_same_v<R, socks::route::Warp>) return route_name::warp;
        else return route_name::tor;
      },
      route);
}

}  // namespace

VpnViewModel build_vpn_view_model(const VpnState& state, const VpnSettings& settings,
                                  const std::optional<socks::SocksCredentials>& login, Clock::time_point now) {
  VpnViewModel model;
  model.route = state.route;
  model.busy = state.busy;
  model.error = state.error;
  // The tabs' port decides, not the bridge: a running bridge that no tabs are built for does not
  // count as active.
  model.active = state.tabs_port.has_value();
  // The chosen route may not be the one in force: a failed Tor start leaves
  // the bridge (and the tabs) on what they had.
  if (!model.active) model.in_force = route_name::off;
  else if (state.bridge) model.in_force = route_name_of(state.bridge->route());
  else model.in_force = state.route;
  if (state.bridge) {
    model.port = state.bridge->port();
    model.connections = state.bridge->live_connections();
    model.bytes_up = state.bridge->bytes_up();
    model.bytes_down = state.bridge->bytes_down();
  }
  // A start equal to or later than `now` leaves the uptime at 0; a negative difference cast to
  // unsigned would become a huge number. Parts of a second are cut off, so 59.9 s gives 59.
  if (state.route_since && now > *state.route_since) {
    model.uptime_secs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - *state.route_since).count());
  }
  model.tor_available = state.tor_found;
  model.tor_path = settings.tor_path;
  model.proxy_host = settings.proxy_host;
  model.proxy_port = settings.proxy_port;
  model.proxy_user = login ? login->username : std::string();
  model.country = state.country;
  model.private_tor = state.private_tor;
  return model;
}

// `view` must be an object or null, since indexing another JSON type by key throws. Keys already
// there under these names are overwritten and the others stay.
void write_vpn_keys(const VpnViewModel& model, nlohmann::json& view) {
  view["vpnRoute"] = model.route;
  view["vpnBusy"] = model.busy;
  view["vpnError"] = model.error;
  view["vpnActive"] = model.active;
  view["vpnInForce"] = model.in_force;
  view["vpnPort"] = model.port ? nlohmann::json(*model.port) : nlohmann::json(nullptr);
  view["vpnConnections"] = model.connections;
  view["vpnBytesUp"] = model.bytes_up;
  view["vpnBytesDown"] = model.bytes_down;
  view["vpnUptime"] = model.uptime_secs;
  view["vpnTorAvailable"] = model.tor_available;
  view["vpnTorPath"] = model.tor_path;
  view["vpnProxyHost"] = model.proxy_host;
  view["vpnProxyPort"] = model.proxy_port;
  view["vpnProxyUser"] = model.proxy_user;
  view["vpnCountry"] = model.country;
  view["vpnPrivateTor"] = model.private_tor;
}

}  // namespace lumra::vpn
