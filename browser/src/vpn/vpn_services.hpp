#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn {

// The VPN members of Settings, as text the way the user typed them.
struct VpnSettings {
  std::string route;       // vpn_route
  std::string country;     // vpn_country
  std::string tor_path;    // vpn_tor_path
  std::string proxy_host;  // vpn_proxy_host
  std::string proxy_port;  // vpn_proxy_port, not checked until used
};

// What the route logic needs from the rest of the program, as functions the
// application object fills in (and tests replace). All run on the main thread.
struct VpnServices {
  // Settings and the profile's store.
  std::function<VpnSettings()> read_settings;
  std::function<void(const VpnSettings&)> write_settings;  // into Settings, not yet saved
  std::function<void()> save_store;                         // save_profile_store for the current profile
  // The user's proxy login, kept in the per-user secret store (never in the settings file).
  std::function<std::optional<socks::SocksCredentials>()> read_proxy_credentials;
  // False when the login could not be stored protected (nothing is kept then).
  std::function<bool(const std::optional<socks::SocksCredentials>&)> write_proxy_credentials;

  // UI: the status text and a push of the view model.
  std::function<void(const std::string&)> set_status;
  std::function<void()> push_ui;

  // Tabs: retire and re-create the live web views of tabs (not those showing
  // the built-in search results page), and make or drop the VPN context.
  std::function<void()> recreate_tab_web_views;
  std::function<void(std::optional<std::uint16_t>)> set_vpn_context;

  // Tor: start (reports later through on_tor_result), stop (kill and wait),
  // lookup, the country and path setters and the private Tor window.
  std::function<void()> start_tor;
  std::function<void()> stop_tor;
  std::function<bool(const std::string& tor_path)> find_tor;
  std::function<void(const std::string&)> set_tor_country;
  std::function<void(const std::string&)> set_tor_path;
  std::function<void()> open_private_tor_window;

  // WARP: whether its client is installed, and starting one of its actions.
  std::function<bool()> find_warp_cli;
  std::function<void(const std::string& action)> start_warp_action;

  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace lumra::vpn
