/*
 * Turns AppInputs into a running App in a fixed order. The inputs are moved in first, because the
 * steps after them read the profile id, the store and the clock from App. Then come the files on
 * disk, the network state, the profile list, the web context, the shared cells, the rules and
 * scripts, and the first samples. Only the web context can end the build with an error. Jobs that
 * need the network are left to start_network_jobs, which the caller runs separately.
 */
#include <algorithm>
#include <chrono>

#include "app/app.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/newtab/ntp_page.hpp"
#include "app/privacy/binding/privacy_cmds.hpp"
#include "app/protection/rules_jobs.hpp"
#include "app/protection/site_protection.hpp"
#include "app/passwords/vault_files.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/seed_files.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/permissions.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/update/update_check.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/log_trace.hpp"
#include "settings/colors.hpp"
#include "storage/profile_paths.hpp"
#include "vpn/vpn_state.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;

std::filesystem::path userscripts_dir(const std::string& profile_id) {
  return storage::profile_dir(profile_id) / "userscripts";
}

// The duration is logged only when the environment asks for start-up tracing; the trace mark is
// made either way.
void seed_step(App& app) {
  const auto start = std::chrono::steady_clock::now();
  seed_userscripts_folder(userscripts_dir(app.profile_id));
  if (base::process_env().startup_trace_on()) {
    log_info("startup: ensure_userscripts " +
             std::to_string(base::whole_ms_between(start, std::chrono::steady_clock::now())) + " ms");
  }
  base::startup_trace(app.trace, "app: userscripts on disk ready");
}

void network_step(App& app) {
  const auto& st = app.store.settings;
  vpn::VpnStartup startup;
  startup.private_tor = base::process_env().private_tor();
  startup.saved_route = st.vpn_route;
  startup.saved_country = st.vpn_country;
  startup.tor_found = net::find_tor_exe(st.vpn_tor_path);
  startup.now = app.now();
  // The VPN state has to be in App before the route for the browser's own requests is published
  // from App.
  app.net.vpn = vpn::make_vpn_state(std::move(startup));
  net::publish_own_request_route(app);
}

// A guest gets a single built-in entry, with no colour merge and no listing of profiles. Otherwise
// the colours are merged before the list is read.
void profiles_step(App& app) {
  if (app.is_guest) {
    app.profiles.list = {profile_store::guest_profile_entry()};
  } else {
    if (!app.store.profile_colors.empty()) profile_store::merge_profile_colors(app.store);
    app.profiles.list = profile_store::list_profiles();
  }
  base::startup_trace(app.trace, "app: profiles listed");
}

// The new-tab page of the look at the time of the load, not at start.
std::optional<platform::InternalPage> internal_page(App& app, const std::string& url) {
  // A prefix match, so the new-tab address with something after it gets the page too. Any other
  // address returns nullopt and is not answered here.
  if (!url.starts_with(kNewTabPage)) return std::nullopt;
  return platform::InternalPage{"text/html", newtab::build_ntp_html(app)};
}

std::expected<void, std::string> route_step(App& app) {
  auto& host = app.window->views();
  platform::RouteOptions route;
  route.name = app.web_route;
  route.data_dir = storage::profile_dir(app.profile_id) / "webview";
  route.cache_dir = route.data_dir / "cache";
  // A guest's route is marked ephemeral, though its directories are filled in the same way as for
  // other profiles.
  route.ephemeral = app.is_guest;
  if (auto added = host.add_route(route); !added) return std::unexpected(added.error().text);
  base::startup_trace(app.trace, "app: pages' web context made");
  // The App outlives its window and with it this handler.
  App* pages_owner = &app;
  // The raw pointer stays valid when app_new returns: the App lives on the heap, and only the
  // unique_ptr to it moves.
  host.set_internal_pages([pages_owner](const std::string& url) { return internal_page(*pages_owner, url); });
  return {};
}

// The cells are built once, by the tabs' state; everything that reads or
// writes them (the tabs' handlers, the page-message router, the view model,
// the settings) holds these very objects.
void shared_cells_step(App& app) {
  const auto& st = app.store.settings;
  tabs::SharedCells& cells = app.tabs.cells;
  // Values are stored into the existing cells. Putting a new cell in place of one would leave its
  // other holders reading the old object.
  cells.perm_defaults->store(tabs::permission_bits(st));
  protection::publish_site_perms(app, app.store.site_rules);
  cells.redirect_guard->store(st.redirect_guard);
  cells.download_guard->store(st.download_guard);
  cells.protection->store(st.protection_on);
  tabs::publish_own_menu_flag(app);
  cells.gestures->store(st.mouse_gestures);
  // The bridge takes the tabs' own cells here, so this must run before page messages are handled.
  app.bridge.allowed_hosts = cells.allowed_hosts;
  app.bridge.gesture_ms = cells.gesture_ms;
}

void first_samples(App& app) {
  download_ui::load_list(app);
  tabs::sample_system_status(app);
  app.tabs.memory_stats.freeze_minutes = 5;
  app.tabs.memory_stats.discard_minutes = 30;
  const base::MonotonicTime now = app.now();
  app.tabs.memory_stats.sampled = now;  // the first process sample measures from here
  auto& h = app.house;
  // Starting from now makes each of these jobs wait its full interval. A default stamp would be
  // the clock's zero and look long overdue.
  h.metrics_sampled = h.heap_probed = h.activity_probed = h.lock_checked = h.memory_saver_ran = h.system_sampled =
      h.session_checked = now;
  // Due at once: a stamp a minute back (or the clock's start, when the
  // system has run for less than that).
  h.warp_checked = now - base::MonotonicTime::duration(std::min<base::MonotonicTime::duration>(60s, now.time_since_epoch()));
  app.ui.last_push = now;
}

}  // namespace

App::~App() = default;

std::expected<std::unique_ptr<App>, std::string> app_new(AppInputs in) {
  auto app = std::make_unique<App>(std::move(in.window), std::move(in.proxy), std::move(in.page_sender));
  // A null clock keeps the system clock that App starts with.
  if (in.clock) app->clock = in.clock;
  app->system = std::move(in.system);
  app->profile_id = in.profile_id;
  app->browser_args = in.browser_args;
  app->trace = in.trace;
  app->store = std::move(in.store);
  app->update.feed_url = in.update_feed_url;
  // One test address replaces both sources, the filter list and the rules, so neither falls back
  // to its usual address.
  if (in.adblock_source) {
    app->protection.easylist_url = *in.adblock_source;
    app->protection.rules_url_override = in.adblock_source;
  }
  if (in.search_base) app->search_engines = search::SearchEngines::at(*in.search_base);
  app->translate_base = in.translate_base;

  seed_step(*app);
  // Has to be set before profiles_step and route_step, which both branch on it.
  app->is_guest = app->profile_id == "guest";
  network_step(*app);
  profiles_step(*app);
  // On failure the partly built App is destroyed here and the caller gets only the error text.
  if (auto built = route_step(*app); !built) return std::unexpected(built.error());
  if (net::music_proxy_enabled(app->store.settings)) app->tabs.proxy_status = "Прокси включён для музыки.";
  shared_cells_step(*app);

  protection::install_rules_at_start(*app);
  privacy::auto_clean_on_start(*app);
  base::startup_trace(app->trace, "app: adblock init");
  scripts::load_installed_scripts(*app, userscripts_dir(app->profile_id));
  base::startup_trace(app->trace, "app: userscripts registry");
  // Comes after the rules and the userscripts are loaded, so the page scripts are built from an
  // App that already holds both.
  protection::rebuild_inject_scripts(*app);
  base::startup_trace(app->trace, "app: inject scripts built");
  // A copy: the chat works on app.ai.history, and store_ai_history writes it back to the store.
  app->ai.history = app->store.ai_history;

  first_samples(*app);
  // Only records that a vault exists. This function does not open it, so passwords.vault stays
  // empty, which means locked.
  app->passwords.has_vault = passwords::vault_exists();
  app->passwords.never_sites = passwords::load_never_sites();
  return app;
}

// No result is checked here, so start-up does not depend on what these jobs achieve.
void start_network_jobs(App& app) {
  protection::startup_rules_check(app);
  scripts::start_script_deps_worker(app);
  update::start_release_check(app);
}

}  // namespace lumra::app
