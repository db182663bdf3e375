/*
 * Connects the tab code to the App: most methods hand out or update App state, so the tab
 * functions never touch the App themselves. The larger part picks the network route of a view,
 * where the private network is considered first and the music proxy second, and creates the
 * route's folder settings before its name is returned. The rest builds the page scripts and site
 * checks, writes the session and keeps the Memory Saver totals.
 */
#include "app/tabs/binding/app_tabs_host.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "adblock/danger/danger.hpp"
#include "adblock/filter/request_filter.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/newtab/ntp_page.hpp"
#include "app/search_page/search_page.hpp"
#include "app/session/session.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/music_proxy.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/log.hpp"
#include "base/log_trace.hpp"
#include "settings/colors.hpp"
#include "storage/profile_paths.hpp"
#include "storage/recovery_file.hpp"
#include "vpn/web_view_route.hpp"

namespace lumra::app::tabs {

RouteChoice vpn_route_choice(const vpn::VpnState& vpn, const std::string& default_route) {
  const vpn::TabNetwork network = vpn::vpn_tab_network(vpn);
  if (const auto* bridge = std::get_if<vpn::tab_network::Bridge>(&network)) {
    return {"vpn-" + std::to_string(bridge->port),
            platform::ProxySettings{"socks5://127.0.0.1:" + std::to_string(bridge->port), {}}};
  }
  if (std::holds_alternative<vpn::tab_network::None>(network)) {
    // Port 9 (discard) refuses: no page leaves the machine before Tor is up.
    return {default_route, platform::ProxySettings{"socks5://127.0.0.1:9", {}}};
  }
  return {default_route, std::nullopt};
}

platform::Window& AppTabsHost::window() { return *app_.window; }
platform::WebView* AppTabsHost::chrome_view() { return app_.chrome.get(); }
const settings::Settings& AppTabsHost::settings() { return app_.store.settings; }
const base::Clock& AppTabsHost::clock() { return *app_.clock; }
const EventProxy& AppTabsHost::proxy() { return app_.proxy; }
const Sender<AppEvent>& AppTabsHost::page_sender() { return app_.page_sender; }
std::string& AppTabsHost::status_text() { return app_.status; }
std::optional<std::string>& AppTabsHost::open_panel() { return app_.ui.open_panel; }
bool& AppTabsHost::context_menu_open() { return app_.ui.context_menu_shown; }
void AppTabsHost::push() { chrome::sync_chrome_ui(app_); }
void AppTabsHost::save_session() {
  // The tabs an unclean exit left wait in their own file; the workspace
  // they were open in (named there) keeps them too until the user answers.
  const auto dir = storage::profile_dir(app_.profile_id);
  // Stays empty once the user has answered or when no recovery file can be read; the session is
  // then saved without a held workspace.
  std::optional<std::uint64_t> held;
  if (app_.rescue.unanswered) {
    if (auto kept = storage::read_recovery_file(dir)) held = kept->workspace;
  }
  session::SessionPlace place{app_.store, dir, app_.profile_id,
                              [](const storage::Store& store) { profile_store::save_store(store); }, held};
  session::save_session(state_, place);
}
void AppTabsHost::trace(std::string_view line) { base::startup_trace(app_.trace, line); }

std::string AppTabsHost::new_tab_html() { return newtab::build_ntp_html(app_); }

void AppTabsHost::show_search_page(std::size_t index, const std::string& query) {
  search_page::show_search_page(app_, index, query);
}

std::string AppTabsHost::probe_script() { return kProbeScript; }

// Private tabs take their own prepared scripts. The order is page world, userscripts, isolated
// world, and empty scripts are left out, so the list itself may be empty. Only the userscripts
// carry a site list.
std::vector<platform::DocumentScript> AppTabsHost::page_scripts(bool is_private) {
  const auto& script = is_private ? app_.protection.inject_script_private : app_.protection.inject_script;
  std::vector<platform::DocumentScript> out;
  if (!script.page_world.empty()) out.push_back({script.page_world, platform::ScriptWorld::page});
  if (!script.userscripts.empty())
    out.push_back({script.userscripts, platform::ScriptWorld::page, true, script.userscript_sites});
  if (!script.isolated_world.empty()) out.push_back({script.isolated_world, platform::ScriptWorld::isolated});
  return out;
}

SiteChecks AppTabsHost::site_checks() {
  return {[](std::string_view host) { return adblock::is_malware_test_host(host); },
          [](std::string_view url) -> std::optional<std::vector<std::string>> {
            // The warnings come as one text, so the list has a single entry; no warning gives
            // nullopt, not an empty list.
            if (auto text = adblock::address_warnings(url)) return std::vector<std::string>{std::move(*text)};
            return std::nullopt;
          },
          [protection = app_.tabs.cells.protection](std::string_view url) {
            // The cell is captured rather than its present value, so switching protection off also
            // affects checks that were handed out earlier.
            if (!protection->load()) return false;
            // Also the answer when the read does not run the callback, so an address counts as
            // blocked only after the rules were consulted.
            bool blocked = false;
            (void)adblock::current_rules_cell().read([&](const adblock::Rules& rules) {
              const adblock::RequestFilter filter(rules.blocked_hosts, rules.youtube_paths);
              blocked = adblock::classify_request(url, filter, true).verdict == adblock::Verdict::block;
            });
            return blocked;
          }};
}

// Not a plain query: true is returned only after the music route has been requested, so a caller
// can go on to use it. wake_tab relies on this to decide whether a tab keeps its music flag.
bool AppTabsHost::music_proxy_ready() {
  if (!app_.store.settings.proxy_on) return false;
  const auto name = music_context_name(app_.store.settings);
  if (!name) return false;
  ensure_route("music-" + *name, "webview-music-" + *name);
  return true;
}

bool AppTabsHost::is_music_site(const std::string& url) { return app::tabs::is_music_site(url); }

RouteChoice AppTabsHost::tab_route(bool music_proxy) {
  RouteChoice choice = vpn_route_choice(app_.net.vpn, app_.web_route);
  if (music_proxy) {
    const auto proxy = music_proxy_settings(app_.store.settings);
    const auto name = music_context_name(app_.store.settings);
    // Both the proxy and the context name are needed; if either is missing, the tab falls through
    // to the private network or default route.
    if (proxy && name) {
      // A context named "a" gets the route "music-a" and the folder "webview-music-a", apart from
      // the data of ordinary tabs.
      ensure_route("music-" + *name, "webview-music-" + *name);
      // A VPN route in force outranks the music proxy: the music context
      // then goes through the bridge too, never around it.
      return {"music-" + *name, choice.proxy ? choice.proxy : proxy};
    }
  }
  // Only the bridge case returns a name other than web_route, so only then is a route created.
  if (choice.route != app_.web_route) {
    // Dereferenced without a check: vpn_tab_network may report a bridge only while tabs_port holds
    // a value.
    const std::uint16_t port = *app_.net.vpn.tabs_port;
    ensure_route(choice.route, vpn::vpn_context_folder_name(port));
  }
  return choice;
}

void AppTabsHost::tab_closing(std::uint64_t id) {
  // Drops what still refers to the closing tab by id: its pending script installs here, and the
  // unsafe page view below if it belongs to this tab.
  std::erase_if(app_.scripts.pending_installs, [&](const auto& entry) { return entry.second.tab == id; });
  if (app_.protection.unsafe_page_view && app_.protection.unsafe_page_view->view_id == id)
    app_.protection.unsafe_page_view.reset();
}

std::optional<std::uint64_t>& AppTabsHost::download_bubble() { return app_.downloads.bubble; }

// Paused and blocked downloads count as active too, not just those in progress.
bool AppTabsHost::tab_has_active_download(std::uint64_t tab_id) {
  return std::any_of(app_.downloads.list.begin(), app_.downloads.list.end(), [tab_id](const DlEntry& d) {
    return d.tab == tab_id && (d.state == "paused" || d.state == "blocked" || d.state == "progress");
  });
}

// Both totals stop at the largest value instead of wrapping to zero. The freed amount is rounded
// to whole megabytes and negative input counts as 0: 1.6 adds 2, -3 adds nothing, yet the discard
// itself is still counted.
void AppTabsHost::count_discard(double mem_mb) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  auto& st = app_.store.settings;
  st.ms_evicted_total = st.ms_evicted_total == kMax ? kMax : st.ms_evicted_total + 1;
  const double freed = std::round(std::max(mem_mb, 0.0));
  // As a double the limit rounds up to 2^64, so this comparison catches every amount the cast
  // could not represent.
  const std::uint64_t add = freed >= static_cast<double>(kMax) ? kMax : static_cast<std::uint64_t>(freed);
  // Compared by subtraction because the sum itself could overflow: with 5 left before the limit,
  // adding 10 gives the limit.
  st.ms_freed_total_mb = add > kMax - st.ms_freed_total_mb ? kMax : st.ms_freed_total_mb + add;
}

// Takes a full new sample, which also moves the CPU baseline: the next shares cover only the time
// since this call.
double AppTabsHost::sample_memory_mb() {
  sample_process_metrics(app_);
  return app_.tabs.memory_stats.browser_mb;
}

// Records only the moment and the figure from before the unload; nothing is sampled in this call.
void AppTabsHost::measure_freed_memory(double mb_before) {
  app_.house.unload_at = app_.now();
  app_.house.unload_before_mb = mb_before;
}

// A route that exists already is kept as it is.
void AppTabsHost::ensure_route(const std::string& name, const std::string& folder) {
  // The cache lies inside the route's data folder under the profile, and a guest's route is marked
  // ephemeral.
  platform::RouteOptions route;
  route.name = name;
  route.data_dir = storage::profile_dir(app_.profile_id) / folder;
  route.cache_dir = route.data_dir / "cache";
  route.ephemeral = app_.is_guest;
  (void)app_.window->views().add_route(route);
}

}  // namespace lumra::app::tabs
