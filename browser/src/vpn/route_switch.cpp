/*
 * Moves the browser between no VPN, a SOCKS5 proxy, WARP and Tor by handing routes to one local
 * bridge and rebuilding the tabs when the port they use changes. switch_vpn_route picks a handler
 * by name. Off and proxy finish within that call; WARP and Tor only start their client and stay
 * busy until on_warp_proxy_result or on_tor_result passes the route to apply_vpn_route. VpnState
 * carries the bridge, the route name and the ports last given to the tabs and their context
 * between these calls.
 */
#include "vpn/route_switch.hpp"

#include "vpn/text_rules.hpp"

namespace lumra::vpn {
namespace {

void show_error(VpnState& state, const VpnServices& services, const std::string& text) {
  state.error = text;
  services.set_status(text);
  services.push_ui();
}

void switch_off(VpnState& state, const VpnServices& services) {
  state.route = route_name::off;
  state.busy = false;
  state.error.clear();
  state.route_since.reset();
  services.stop_tor();
  (void)ensure_socks_bridge(state, socks::route::Direct{});
  // Off means no port, so the 0 is ignored, and the bridge result dropped above is not needed
  // here.
  recreate_tabs_for_route(state, services, false, 0);
  services.set_status(text_vpn_off);
  save_vpn_settings(state, services);
  services.push_ui();
}

void switch_proxy(VpnState& state, const VpnServices& services) {
  auto upstream = proxy_route(services);
  // The address is checked before any state changes, so an invalid one leaves the current route
  // running.
  if (!upstream) return show_error(state, services, text_proxy_invalid);
  state.route = route_name::proxy;
  state.busy = true;
  state.error.clear();
  services.stop_tor();
  apply_vpn_route(state, services, std::move(*upstream), label_proxy);
  // A bridge failure stays in state.error; only the busy mark is cleared, and the chosen name is
  // saved either way.
  state.busy = false;
  save_vpn_settings(state, services);
  services.push_ui();
}

// The bridge keeps its route until WARP answers (on_warp_proxy_result).
void switch_warp(VpnState& state, const VpnServices& services) {
  // Checked before the route name changes, so a missing client leaves the current route as it was.
  if (!services.find_warp_cli()) return show_error(state, services, text_warp_missing);
  state.route = route_name::warp;
  state.busy = true;
  state.error.clear();
  services.stop_tor();
  services.start_warp_action("connect");
  save_vpn_settings(state, services);
  services.push_ui();
}

// The bridge keeps its route until Tor answers (on_tor_result).
void switch_tor(VpnState& state, const VpnServices& services) {
  state.route = route_name::tor;
  state.busy = true;
  state.error.clear();
  services.start_tor();
  save_vpn_settings(state, services);
  services.push_ui();
}

}  // namespace

// A running bridge has its route swapped in place and cannot fail here. Only a first start can
// return an error; state.bridge then stays empty and the next call tries again.
std::expected<std::uint16_t, std::string> ensure_socks_bridge(VpnState& state, VpnRoute route) {
  if (state.bridge) {
    state.bridge->set_route(std::move(route));
    return state.bridge->port();
  }
  auto bridge = socks::SocksBridge::start(std::move(route), state.bridge_options);
  if (!bridge) return std::unexpected(bridge.error().message);
  state.bridge = std::move(*bridge);
  return state.bridge->port();
}

std::optional<socks::route::Upstream> proxy_route(const VpnServices& services) {
  const VpnSettings settings = services.read_settings();
  const std::string host(trim_blank(settings.proxy_host));
  const auto port = parse_port_text(settings.proxy_port);
  // A host of blanks is empty after trimming and counts as missing. Credentials are read only once
  // host and port both pass.
  if (host.empty() || !port) return std::nullopt;
  return socks::route::Upstream{host, *port, services.read_proxy_credentials()};
}

void switch_vpn_route(VpnState& state, const VpnServices& services, std::string_view name) {
  // A private Tor session has no other route: nothing may take its tabs off Tor.
  if (state.private_tor && name != route_name::tor) return show_error(state, services, text_private_tor_only);
  if (name == route_name::off) return switch_off(state, services);
  if (name == route_name::proxy) return switch_proxy(state, services);
  if (name == route_name::warp) return switch_warp(state, services);
  if (name == route_name::tor) return switch_tor(state, services);
  // state.route is untouched, so the save writes back the route still chosen.
  state.error = text_unknown_route;
  save_vpn_settings(state, services);
  services.push_ui();
}

void apply_vpn_route(VpnState& state, const VpnServices& services, VpnRoute route, const std::string& label) {
  auto port = ensure_socks_bridge(state, std::move(route));
  if (!port) {
    state.error = port.error();
    services.set_status(port.error());
  } else {
    // The bridge already has the new route here, so connections from the rebuilt tabs meet it at
    // once. Between two routes on the same port this call returns early and the tabs survive.
    recreate_tabs_for_route(state, services, true, *port);
    state.route_since = services.now();
    state.error.clear();
    services.set_status("VPN: " + label + ". Новые вкладки идут через локальный форвардер 127.0.0.1:" +
                        std::to_string(*port) + ".");
  }
  services.push_ui();
}

namespace {

// Until a saved Tor or WARP route answers, tabs wait behind a bridge that
// refuses every connection: none of them may open directly meanwhile.
void hold_tabs_until_route(VpnState& state, const VpnServices& services) {
  if (auto port = ensure_socks_bridge(state, socks::route::Blocked{})) {
    recreate_tabs_for_route(state, services, true, *port);
  }
}

}  // namespace

void restore_vpn_route(VpnState& state, const VpnServices& services) {
  // A private session ignores the saved route.
  if (state.private_tor) return switch_vpn_route(state, services, route_name::tor);
  if (state.route == route_name::warp) {
    // Without a client nothing would ever answer, so the route is not left busy.
    state.busy = services.find_warp_cli();
    if (state.busy) hold_tabs_until_route(state, services);
    services.start_warp_action("connect");
  } else if (state.route == route_name::proxy) {
    // Needs no holding route, because the proxy is applied before this call returns.
    switch_vpn_route(state, services, route_name::proxy);
  } else if (state.route == route_name::tor) {
    hold_tabs_until_route(state, services);
    services.start_tor();
  }
}

void set_vpn_proxy(VpnState& state, const VpnServices& services, std::string_view host, std::string_view port,
                   const std::optional<socks::SocksCredentials>& credentials) {
  VpnSettings settings = services.read_settings();
  settings.proxy_host = std::string(trim_blank(host));
  settings.proxy_port = std::string(trim_blank(port));
  // Written before the switch or save below, since both read the settings back.
  services.write_settings(settings);
  const bool login_kept = services.write_proxy_credentials(credentials);
  if (state.route == route_name::proxy) {
    // Switching to the route already in use is what carries the new address and login to the
    // bridge.
    switch_vpn_route(state, services, route_name::proxy);
  } else {
    save_vpn_settings(state, services);
  }
  // Said last, so no route text hides it.
  if (!login_kept) return show_error(state, services, text_login_not_saved);
  services.push_ui();
}

void save_vpn_settings(const VpnState& state, const VpnServices& services) {
  // Starts from the stored values, so fields other than route and country, such as the proxy
  // address, are kept.
  VpnSettings settings = services.read_settings();
  settings.route = state.route;
  settings.country = state.country;
  services.write_settings(settings);
  services.save_store();
}

void recreate_tabs_for_route(VpnState& state, const VpnServices& services, bool on, std::uint16_t port) {
  const std::optional<std::uint16_t> wanted = on ? std::optional(port) : std::nullopt;
  // Web views are rebuilt only on a real change: with tabs on port 40000, on with 40000 returns
  // here, while off wants no port and goes on.
  if (state.tabs_port == wanted) return;
  state.tabs_port = wanted;  // first, so the re-created web views see the new state
  services.recreate_tab_web_views();
  // The context's port is tracked apart from the tabs' port, so the context is set only when its
  // own value differs.
  if (state.context_port != wanted) {
    state.context_port = wanted;
    services.set_vpn_context(wanted);
  }
  services.push_ui();
}

void on_warp_proxy_result(VpnState& state, const VpnServices& services, bool ok, std::uint16_t port) {
  // A WARP answer arriving after the user chose Tor must not take the route over.
  if (state.route == route_name::tor) return;
  if (ok) {
    // Success takes over from off and proxy too, not only from a pending WARP switch.
    state.route = route_name::warp;
    state.busy = false;
    return apply_vpn_route(state, services, socks::route::Warp{port}, label_warp);
  }
  if (state.route == route_name::off) {
    (void)ensure_socks_bridge(state, socks::route::Direct{});
    return recreate_tabs_for_route(state, services, false, 0);
  }
  if (state.route == route_name::warp) {
    // Kill switch: the bridge keeps its route, so nothing falls back to direct.
    state.busy = false;
    show_error(state, services, text_kill_switch);
  }
}

void on_tor_result(VpnState& state, const VpnServices& services, const std::expected<std::uint16_t, std::string>& result) {
  state.busy = false;
  // On failure the bridge keeps the route it had; after restore_vpn_route held the tabs, that is
  // Blocked.
  if (!result) return show_error(state, services, result.error());
  state.error.clear();
  apply_vpn_route(state, services, socks::route::Tor{*result}, label_tor);
}

void on_tor_stopped(VpnState& state) {
  // Other sessions keep their Tor route on the bridge. Without a bridge there is nothing to block.
  if (state.private_tor && state.bridge) state.bridge->set_route(socks::route::Blocked{});
}

}  // namespace lumra::vpn
