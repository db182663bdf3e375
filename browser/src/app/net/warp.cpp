/*
 * Runs the warp-cli program on detached worker threads and hands its answers back as app events.
 * UI commands enter through run_warp_command, which picks a status read, a connection action, the
 * desktop app or the download page. The calling thread looks up the program and updates the App's
 * state; a worker gets only copies of the event proxy, the path and the action, so it never
 * touches the App. An action sets warp_busy before its worker starts, and a further action is
 * ignored while that flag is up.
 */
#include "app/net/warp.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/net/vpn_routes.hpp"
#include "base/text.hpp"
#include "platform/system/linux_processes.hpp"
#include "platform/system/program_path.hpp"
#include "vpn/route_switch.hpp"
#include "vpn/warp_client.hpp"

namespace lumra::app::net {
namespace {

void push(App& app) { chrome::sync_chrome_ui(app); }

// Runs on the worker that asked: a process of its own, its output captured.
vpn::warp::WarpRunner runner_for(std::filesystem::path program) {
  // The lambda owns the path, so it can outlive the caller. The flag goes before the caller's
  // arguments: {"status"} runs as "warp-cli --accept-tos status". A non-zero exit turns the
  // trimmed output into the error text, with a fixed message when nothing was printed.
  return [program = std::move(program)](const std::vector<std::string>& args) -> std::expected<std::string, std::string> {
    platform::system::LinuxProcesses processes;
    platform::system::SpawnOptions options{.program = program, .args = {"--accept-tos"}};
    options.args.insert(options.args.end(), args.begin(), args.end());
    auto ran = processes.run(options, platform::system::RunLimits{});
    if (!ran) return std::unexpected("не удалось запустить warp-cli: " + ran.error());
    if (!ran->status.success()) {
      std::string text(base::trim(ran->output));
      return std::unexpected(text.empty() ? std::string("warp-cli вернул ошибку") : text);
    }
    return std::move(ran->output);
  };
}

void post_proxy(const EventProxy& proxy, bool ok, std::uint16_t port) {
  (void)send_app_event(proxy, WarpProxy{ok ? std::optional<std::uint16_t>(port) : std::nullopt});
}

void status_worker(EventProxy proxy, std::filesystem::path program) {
  const auto read = vpn::warp::read_status(runner_for(std::move(program)));
  // A client that could not be run says nothing about the proxy, so no WarpProxy goes out then;
  // the status event follows in both cases.
  if (read.ran) post_proxy(proxy, read.proxy_ok, read.port);
  (void)send_app_event(proxy, WarpStatus{read.state, read.reason});
}

void toggle_worker(EventProxy proxy, std::filesystem::path program, std::string action) {
  // The 900 ms pause blocks this worker only, so the UI stays responsive.
  const auto result = vpn::warp::toggle(runner_for(std::move(program)), action,
                                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(900)); });
  // Sent before the outcome and also after a failed action, where an unready proxy travels as an
  // empty port.
  post_proxy(proxy, result.proxy_ok, result.port);
  (void)send_app_event(proxy, WarpToggled{result.failed ? std::expected<std::string, std::string>(std::unexpected(result.message))
                                                        : std::expected<std::string, std::string>(result.message)});
}

void mark_missing(App& app) {
  app.net.vpn.warp_status = "Missing";
  app.net.vpn.warp_error = vpn::warp::text_missing;
  push(app);
}

}  // namespace

std::optional<std::filesystem::path> find_warp_cli() { return platform::system::find_program_on_path("warp-cli"); }

void refresh_warp_status(App& app) {
  const auto program = find_warp_cli();
  if (!program) return mark_missing(app);
  // Marks when the read was asked for, not when it was answered; a missing client leaves the old
  // time.
  app.house.warp_checked = app.now();
  std::thread(status_worker, app.proxy, *program).detach();
}

void start_warp_action(App& app, const std::string& action) {
  auto& v = app.net.vpn;
  const auto program = find_warp_cli();
  if (!program) {
    // The route that waited for WARP is not left busy: nothing would answer.
    v.busy = false;
    return mark_missing(app);
  }
  if (v.warp_busy) return;
  // Disconnecting gives up the route at once and saves that, without waiting for the worker's
  // answer.
  if (action == "disconnect") {
    v.route = vpn::route_name::off;
    vpn::save_vpn_settings(v, services(app));
  }
  v.warp_busy = true;
  v.warp_error.clear();
  app.status = action == "connect"      ? "Подключаю WARP…"
               : action == "reconnect"  ? "Переподключаю WARP…"
               : action == "disconnect" ? "Отключаю WARP…"
                                        : "";
  std::thread(toggle_worker, app.proxy, *program, action).detach();
  push(app);
}

void check_warp_at_start(App& app) {
  // Looking for the client here keeps a profile without WARP from being shown "Missing" at every
  // start.
  if (app.net.vpn.route != vpn::route_name::off || !app.store.settings.warp_auto || !find_warp_cli()) return;
  // Raised before the worker exists, so no answer can arrive ahead of it.
  app.net.vpn.warp_auto_pending = true;
  refresh_warp_status(app);
}

// The status line says what is opening, so the click is seen to land.
void open_warp_download_page(App& app) {
  if (app.system.desktop) (void)app.system.desktop->open_url(kWarpDownloadPage);
  app.status = "Открываю страницу загрузки WARP…";
  push(app);
}

void open_warp_app(App& app) {
  // Only a successful start returns early; no process service, no program on PATH or a failed
  // start all end at the download page.
  if (app.system.processes) {
    if (auto program = app.system.processes->find_on_path("warp-taskbar")) {
      if (app.system.processes->start_detached({.program = *program})) {
        app.status = "Запускаю приложение WARP…";
        return push(app);
      }
    }
  }
  open_warp_download_page(app);
}

bool run_warp_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "warpOpen") {
    open_warp_app(app);
  } else if (c.name == "warpInstall") {
    open_warp_download_page(app);
  } else if (c.name == "warpCheck") {
    refresh_warp_status(app);
  } else if (c.name == "warp") {
    // A "warp" command without an action is a plain status read.
    const std::string action = c.text("action").value_or("check");
    if (action == "check") {
      refresh_warp_status(app);
    } else {
      start_warp_action(app, action);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::net
