#pragma once

// The private-network calls of the runtime core, over the VPN module's route
// logic with the App's services filled in.

#include <cstdint>
#include <expected>
#include <string>

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/net/warp.hpp"
#include "vpn/vpn_services.hpp"

namespace lumra::app::net {

// The VPN module's view of the rest of the program, bound to `app`.
[[nodiscard]] vpn::VpnServices services(App& app);

void restore_vpn_route(App& app);
// Hands the tabs' route to the program's own requests; called wherever
// that route changes.
void publish_own_request_route(const App& app);
void on_warp_proxy(App& app, std::optional<std::uint16_t> port);
// The UI command "vpn"; false for the other network commands.
bool run_network_command(App& app, const chrome::ChromeCommand& c);
void run_pending_navigation(App& app);
[[nodiscard]] bool find_tor_exe(const std::string& configured_path);
// True when the music proxy is switched on and its address checks.
[[nodiscard]] bool music_proxy_enabled(const settings::Settings& settings);
[[nodiscard]] bool proxy_settings_valid(const settings::Settings& settings);

}  // namespace lumra::app::net
