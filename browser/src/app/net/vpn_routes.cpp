#include "app/net/vpn_routes.hpp"

#include <filesystem>
#include <system_error>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/omnibox/navigate.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/music_proxy.hpp"
#include "app/tabs/split_view.hpp"
#include "base/text.hpp"
#include "app/net/proxy_login.hpp"
#include "app/net/tor_start.hpp"
#include "app/net/music_proxy_cmds.hpp"
#include "app/net/warp.hpp"
#include "storage/profile_paths.hpp"
#include "vpn/route_switch.hpp"
#include "vpn/vpn_command.hpp"
#include "vpn/web_view_route.hpp"

#include <nlohmann/json.hpp>

namespace lumra::app::net {

vpn::VpnServices services(App& app) {
  vpn::VpnServices s;
  App* a = &app;
  s.read_settings = [a] {
    const auto& st = a->store.settings;
    return vpn::VpnSettings{st.vpn_route, st.vpn_country, st.vpn_tor_path, st.vpn_proxy_host, st.vpn_proxy_port};
  };
  s.write_settings = [a](const vpn::VpnSettings& v) {
    auto& st = a->store.settings;
    st.vpn_route = v.route;
    st.vpn_country = v.country;
    st.vpn_tor_path = v.tor_path;
    st.vpn_proxy_host = v.proxy_host;
    st.vpn_proxy_port = v.proxy_port;
  };
  s.save_store = [a] { profile_store::save_store(a->store); };
  s.read_proxy_credentials = [a] { return read_proxy_login(storage::profile_dir(a->profile_id)); };
  s.write_proxy_credentials = [a](const std::optional<vpn::socks::SocksCredentials>& login) {
    return write_proxy_login(storage::profile_dir(a->profile_id), login);
  };
  s.set_status = [a](const std::string& text) { a->status = text; };
  s.push_ui = [a] { chrome::sync_chrome_ui(*a); };
  s.recreate_tab_web_views = [a] {
    publish_own_request_route(*a);
    if (!a->window) return;  // no view exists before the window
    tabs::AppTabsHost host(*a, a->tabs);
    tabs::Tabs t{a->tabs, host};
    tabs::follow_route_change(t);
  };
  // The VPN context is the platform route "vpn-<port>" with its own data
  // folder; the tab paths make it on first use, this makes it at once. The
  // platform keeps a route for the window's life, so an old port's route
  // merely goes unused.
  s.set_vpn_context = [a](std::optional<std::uint16_t> port) {
    if (!port || !a->window) return;
    platform::RouteOptions route;
    route.name = "vpn-" + std::to_string(*port);
    route.data_dir = storage::profile_dir(a->profile_id) / vpn::vpn_context_folder_name(*port);
    route.cache_dir = route.data_dir / "cache";
    route.ephemeral = a->is_guest;
    (void)a->window->views().add_route(route);  // fails only when it exists already
  };
  s.start_tor = [a] { start_tor(*a); };
  s.stop_tor = [a] { stop_tor(*a); };
  s.find_tor = [](const std::string& path) { return find_tor_program(path).has_value(); };
  s.set_tor_country = [a](const std::string& c) { set_tor_country(*a, c); };
  s.set_tor_path = [a](const std::string& p) { set_tor_path(*a, p); };
  s.open_private_tor_window = [a] { open_private_tor_window(*a); };
  s.find_warp_cli = [] { return find_warp_cli().has_value(); };
  s.start_warp_action = [a](const std::string& action) { start_warp_action(*a, action); };
  s.now = [a] { return a->now(); };
  return s;
}

void restore_vpn_route(App& app) {
  vpn::restore_vpn_route(app.net.vpn, services(app));
  publish_own_request_route(app);
}

void publish_own_request_route(const App& app) { base::set_own_request_route(vpn::own_request_route(app.net.vpn)); }

void on_warp_proxy(App& app, std::optional<std::uint16_t> port) {
  vpn::on_warp_proxy_result(app.net.vpn, services(app), port.has_value(), port.value_or(0));
}

bool run_network_command(App& app, const chrome::ChromeCommand& c) {
  if (run_warp_command(app, c) || run_music_proxy_command(app, c)) return true;
  if (c.name != "vpn") return false;
  vpn::handle_vpn_command(app.net.vpn, services(app),
                          vpn::parse_vpn_command(nlohmann::json::parse(c.message, nullptr, false)));
  return true;
}

// The held address goes where a typed one goes: into the active tab (the
// new-tab page opened while the route came up), as the address bar would.
void run_pending_navigation(App& app) { chrome::navigate_pending_address(app); }

bool find_tor_exe(const std::string& configured_path) { return find_tor_program(configured_path).has_value(); }

// One reading of the music proxy's address for the tabs and the panel.
bool proxy_settings_valid(const settings::Settings& st) { return tabs::music_proxy_settings(st).has_value(); }

bool music_proxy_enabled(const settings::Settings& st) { return st.proxy_on && proxy_settings_valid(st); }

}  // namespace lumra::app::net
