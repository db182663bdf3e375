#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vpn/vpn_services.hpp"
#include "vpn/vpn_state.hpp"

namespace lumra::vpn {

// Texts shown in the VPN panel and the status line.
inline constexpr const char* text_vpn_off = "VPN выключен. Новые вкладки открываются напрямую.";
inline constexpr const char* text_proxy_invalid = "Укажи адрес и порт SOCKS5-прокси, например 127.0.0.1:1080.";
inline constexpr const char* text_warp_missing = "Cloudflare WARP не установлен.";
inline constexpr const char* text_unknown_route = "Неизвестный VPN-маршрут.";
inline constexpr const char* text_kill_switch = "WARP отключён. Трафик не идёт напрямую (kill switch).";
inline constexpr const char* text_private_tor_only = "В приватном сеансе Tor доступен только маршрут Tor.";
inline constexpr const char* text_login_not_saved =
    "Логин прокси не сохранён: защищённое хранилище недоступно. Адрес сохранён без логина.";
inline constexpr const char* label_proxy = "свой SOCKS5-прокси";
inline constexpr const char* label_warp = "WARP";
inline constexpr const char* label_tor = "Tor";

// Hands the route to the bridge, starting the bridge first when there is
// none; gives the bridge port or the failure's text.
[[nodiscard]] std::expected<std::uint16_t, std::string> ensure_socks_bridge(VpnState& state, VpnRoute route);

// The route switch for a name the user chose ("off", "proxy", "warp", "tor").
void switch_vpn_route(VpnState& state, const VpnServices& services, std::string_view name);

// Hands a route to the bridge, then puts the tabs on it.
void apply_vpn_route(VpnState& state, const VpnServices& services, VpnRoute route, const std::string& label);

// Once at start, after the first tabs are open: brings the saved route up.
void restore_vpn_route(VpnState& state, const VpnServices& services);

// Stores the user's SOCKS5 proxy address (and login, when given).
void set_vpn_proxy(VpnState& state, const VpnServices& services, std::string_view host, std::string_view port,
                   const std::optional<socks::SocksCredentials>& credentials);

// Copies route and country into Settings and saves the store.
void save_vpn_settings(const VpnState& state, const VpnServices& services);

// Builds the tab web views for the bridge (on) or without it (off).
void recreate_tabs_for_route(VpnState& state, const VpnServices& services, bool on, std::uint16_t port);

// The route's part of WARP's proxy result: a connected WARP takes the route
// over; a lost WARP on the route "warp" is the kill switch.
void on_warp_proxy_result(VpnState& state, const VpnServices& services, bool ok, std::uint16_t port);

// The route's part of Tor's start result: the SOCKS port, or the failure text.
void on_tor_result(VpnState& state, const VpnServices& services, const std::expected<std::uint16_t, std::string>& result);

// Tor's SOCKS port went away (restart, new path or country): a private
// session refuses every connection until the next Tor is ready, rather than
// leave the port for whatever process binds it next.
void on_tor_stopped(VpnState& state);

// The proxy route as the bridge takes it, or none when the address does not check.
[[nodiscard]] std::optional<socks::route::Upstream> proxy_route(const VpnServices& services);

}  // namespace lumra::vpn
