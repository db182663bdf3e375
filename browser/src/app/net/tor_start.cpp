/*
 * Starts, stops and restarts the Tor process behind the VPN route. start_tor numbers each start
 * and hands it to a detached worker, which posts a TorResult; on_tor_result then takes over the
 * child and applies the route if that start is still the newest and still wanted. The worker and
 * the main thread meet in a TorStartShare, which decides who owns the child and so who must end
 * it. The slot in app.net.tor holds the adopted process, the open starts and the latest number.
 */
#include "app/net/tor_start.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/browser_args.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/state/view_parts.hpp"
#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"
#include "vpn/route_switch.hpp"

namespace lumra::app::net {
namespace {

constexpr const char* kTorMissing =
    "Tor не найден. Установите пакет tor или укажите путь к программе tor в настройках VPN.";
constexpr const char* kTorConnecting = "Tor: подключение к сети…";
constexpr const char* kCountryInvalid = "Страна Tor — две латинские буквы, например DE, US или NL.";

void push(App& app) { chrome::sync_chrome_ui(app); }

// Runs on its own thread and touches no App state: it gets copies, the share and the event proxy.
void tor_start_worker(EventProxy proxy, vpn::tor::TorStartRequest request, std::uint64_t start,
                      std::shared_ptr<vpn::tor::TorStartShare> share) {
  auto result = vpn::tor::start_tor_process(request);
  const bool started_ok = result.has_value();
  TorResult event{.result = std::unexpected(std::string()), .start = start};
  std::optional<vpn::tor::TorProcess> started;
  if (result) {
    // The pid and the port are copied into the event before the process object is moved into
    // started on the next line.
    event.result = TorStarted{TorChild{result->pid()}, result->socks_port()};
    started.emplace(std::move(*result));
  } else {
    event.result = std::unexpected(std::move(result.error()));
  }
  // A start called off meanwhile (a newer start, the route left, the
  // program's end) ends its child before it says it is done.
  const bool handed = vpn::tor::finish_start(*share, started);
  // A start that was called off posts nothing. A failed start does go on to post its error, and
  // on_tor_result drops it if a newer start exists.
  if (started_ok && !handed) return;
  if (!send_app_event(proxy, std::move(event))) {
    // The event could not be delivered, so nobody will adopt the child. It is taken back from the
    // share and ended here, unless someone else has taken it already.
    if (auto pid = vpn::tor::take_started_child(*share)) vpn::tor::TorProcess(*pid, 0, {}, false).end();
  }
}

void call_off_start(App& app) { app.net.tor.call_off_starts(); }

}  // namespace

// The configured path, the environment's own setting, PATH and the data folder are handed over as
// places to look. When PATH is not set at all, "/usr/bin:/bin" stands in.
std::optional<std::filesystem::path> find_tor_program(const std::string& configured_path) {
  const base::EnvConfig& env = base::process_env();
  const char* path = std::getenv("PATH");
  return vpn::tor::find_tor({configured_path, env.lumra_tor,
                             path ? std::optional<std::string>(path) : std::optional<std::string>("/usr/bin:/bin"),
                             storage::data_dir_path(env)});  // looked at, never created here
}

// Beside the profile's other data, so a guest or private session keeps its
// Tor state in its own folder, which goes when the session ends.
std::filesystem::path tor_data_dir(const App& app) { return storage::profile_dir(app.profile_id) / "tor-data"; }

void stop_tor(App& app) {
  // Open starts are called off before the running process ends, so none of them can bring up a new
  // Tor after the stop.
  call_off_start(app);
  if (app.net.tor.process) {
    app.net.tor.process->end();
    app.net.tor.process.reset();
  }
  vpn::on_tor_stopped(app.net.vpn);
}

void end_tor(App& app) {
  auto& slot = app.net.tor;
  // With neither a process nor an open start there is nothing to wait for or to log.
  if (!slot.process && slot.starts.empty()) return;
  slot.end_all(vpn::tor::TorSlot::kEndWait);
  log_info("Tor остановлен при выходе");
}

void start_tor(App& app) {
  auto& v = app.net.vpn;
  auto& slot = app.net.tor;
  if (slot.process) {
    // A Tor that still runs is reused: the route is applied at once with its port and no thread is
    // started.
    if (slot.process->running()) {
      v.busy = false;
      vpn::apply_vpn_route(v, services(app), vpn::socks::route::Tor{slot.process->socks_port()}, vpn::label_tor);
      return;
    }
    // The process object outlived its program; dropping it clears the slot for the new start.
    slot.process.reset();
  }
  const auto program = find_tor_program(app.store.settings.vpn_tor_path);
  if (!program) {
    v.busy = false;
    v.tor_found = false;
    v.error = kTorMissing;
    app.status = kTorMissing;
    return push(app);
  }
  v.busy = true;
  v.tor_found = true;
  v.error.clear();
  app.status = kTorConnecting;
  call_off_start(app);  // a newer start ends the older one's child
  // Shares that are finished and hold no child are dropped. One that still has a child stays, so
  // that the child can be found and ended later. The lock is needed because workers may be writing
  // to the same shares.
  std::erase_if(slot.starts, [](const auto& share) {
    std::lock_guard lock(share->mutex);
    return share->finished && share->child <= 0;
  });
  auto share = slot.starts.emplace_back(std::make_shared<vpn::tor::TorStartShare>());
  // The number ties the result to this start: if start 2 follows start 1, a late result numbered 1
  // no longer equals slot.start and is ignored.
  const std::uint64_t start = share->start = ++slot.start;
  // The cancelled pointer aims at the flag inside the share but shares ownership of the whole
  // share, so the flag lives as long as the request does.
  vpn::tor::TorStartRequest request{.program = *program,
                                    .data_dir = tor_data_dir(app),
                                    .country = v.country,
                                    .private_session = v.private_tor,
                                    .limit_secs = vpn::tor::bootstrap_limit(base::process_env().lumra_tor_bootstrap_secs),
                                    .https_proxy = base::process_env().lumra_tor_https_proxy,
                                    .cancelled = std::shared_ptr<std::atomic<bool>>(share, &share->cancelled),
                                    .owner_pid = static_cast<int>(::getpid())};
  std::thread(tor_start_worker, app.proxy, std::move(request), start, std::move(share)).detach();
  push(app);
}

void on_tor_result(App& app, TorResult& e) {
  auto& v = app.net.vpn;
  auto& slot = app.net.tor;
  std::optional<vpn::tor::TorProcess> child;
  if (e.result) {
    // The child is its start's to hand over once: taken here, it is ours.
    // A result no start of this run shares (none is kept) names its own.
    const auto share = std::ranges::find_if(slot.starts, [&](const auto& s) { return s->start == e.start; });
    const std::optional<int> pid =
        share == slot.starts.end() ? std::optional<int>(e.result->child.pid) : vpn::tor::take_started_child(**share);
    // The child gets its owner before the checks below, so each early return destroys this local
    // and does not leave the process without one.
    if (pid) child.emplace(*pid, e.result->socks_port, tor_data_dir(app), v.private_tor);
  }
  // An answer to a start that was called off, or one that arrives after the
  // user left the route, is not used: its child ends here.
  if (e.start != slot.start || (v.route != vpn::route_name::tor && !v.private_tor)) return;
  v.busy = false;
  if (!e.result) {
    v.error = e.result.error();
    app.status = e.result.error();
    return push(app);
  }
  if (!child) return;  // already ended by the program's end
  slot.process = std::move(child);
  v.error.clear();
  // The route takes the port from the adopted process, so the process must be in the slot first.
  vpn::on_tor_result(v, services(app), slot.process->socks_port());
  // In a private session the waiting navigation runs after the route has been told of Tor's port,
  // not before.
  if (v.private_tor) run_pending_navigation(app);
}

void set_tor_country(App& app, const std::string& value) {
  auto& v = app.net.vpn;
  const auto country = vpn::tor::normalize_tor_country(value);
  // An invalid country changes nothing but the error text; the stored country and a running Tor
  // stay.
  if (!country) {
    v.error = kCountryInvalid;
    return push(app);
  }
  v.country = *country;
  v.error.clear();
  // The country is passed to Tor when it starts, so a Tor route in use has to be restarted to take
  // the new one.
  if (v.route == vpn::route_name::tor) {
    stop_tor(app);
    start_tor(app);
  }
  vpn::save_vpn_settings(v, services(app));
  push(app);
}

void set_tor_path(App& app, const std::string& path) {
  auto& v = app.net.vpn;
  app.store.settings.vpn_tor_path = std::string(base::trim(path));
  // Searched again at once, so the panel shows whether Tor is found with the new path even when no
  // Tor route is in use.
  v.tor_found = find_tor_program(app.store.settings.vpn_tor_path).has_value();
  if (v.route == vpn::route_name::tor) {
    stop_tor(app);
    start_tor(app);
  }
  vpn::save_vpn_settings(v, services(app));
  push(app);
}

void open_private_tor_window(App& app) {
  auto& v = app.net.vpn;
  if (!app.system.processes) {
    v.error = "Не удалось найти программу браузера.";
    return push(app);
  }
  std::vector<std::string> args{"--private-tor"};
  if (const Tab* tab = state::parts::active_tab(app)) {
    const std::string& url = tab->url;
    // Just web addresses are handed to the new window; with the active tab on another kind of page
    // it opens without one.
    if (url.starts_with("http://") || url.starts_with("https://")) args.push_back(url);
  }
  if (auto started = app.system.processes->start_self(args, own_copy_environment()); !started) {
    v.error = "Не удалось открыть приватное окно Tor: " + started.error().text;
  } else {
    app.status = "Открываю приватное окно Tor…";
  }
  push(app);
}

}  // namespace lumra::app::net
