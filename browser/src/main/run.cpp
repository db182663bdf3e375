#include "main/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/browser_args.hpp"
#include "app/download_ui/download_ui.hpp"
#include "downloads/engine_handler.hpp"
#include "app/passwords/vault_files.hpp"
#include "app/secret_codec/protector_codec.hpp"
#include "app/events/app_loop.hpp"
#include "app/events/channel.hpp"
#include "app/events/page_forwarder.hpp"
#include "app/events/watchdog.hpp"
#include "app/first_tabs.hpp"
#include "app/loop_binding.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/window/png_codec.hpp"
#include "app/startup_time.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#if LUMRA_TEST_HOOKS
#include "app/test_driver/test_driver.hpp"
#endif
#include "app/window/window_modes.hpp"
#include "app/window_events.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/log_panic.hpp"
#include "base/log_trace.hpp"
#include "base/status_line.hpp"
#include "base/version.hpp"
#include "main/instance/process_handoff.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/system/gtk_system.hpp"
#include "platform/gtk/view_extras/gtk_view_extras.hpp"
#include "settings/colors.hpp"
#include "storage/profile_paths.hpp"
#include "storage/run_marker.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::entry {
namespace {

namespace fs = std::filesystem;

// The engine settings that WebKitGTK takes from the process environment,
// set before the first web context exists: the inspector server for the
// remote-debugging port (loopback only), and no accelerated compositing
// when hardware acceleration is off. A variable this profile does not want
// is removed, whatever the starting process left in it.
void apply_engine_environment(const app::BrowserArgs& args) {
  for (const auto& [name, value] : app::engine_environment(args)) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

platform::WindowOptions window_options(const std::string& profile_id, const settings::Settings& settings) {
  platform::WindowOptions o;
  o.title = std::string(kProductName) + " " + kVersion + " [" + profile_id + "]";
  // Each profile's windows group on their own in the desktop's task list.
  o.app_id = "lumra-" + profile_id;
  o.size = {1360, 860};
  o.min_size = {720, 480};
  o.icon = app::decode_window_icon();
  const settings::Rgba bg = settings::page_bg_color(settings).color;
  o.background = {bg.r, bg.g, bg.b, 255};
  // One caption: the UI page's, with its own buttons, drag strip and edges.
  o.frameless = true;
  return o;
}

void report_loop_panic(std::exception_ptr error) {
  const base::PanicInfo info = base::describe_exception(error);
  base::panic_hook_body(info.message, info.location.value_or(std::string(base::kUnknownLocation)));
}

#if LUMRA_TEST_HOOKS
app::TestDriverHooks driver_hooks(app::App& app, app::AppLoop& loop, platform::Window& window) {
  app::TestDriverHooks hooks;
  hooks.screenshot = [&window]() -> std::optional<app::RgbaImage> {
    auto pixels = platform::gtk::read_window_pixels(window);
    if (!pixels) return std::nullopt;
    return app::RgbaImage{pixels->width, pixels->height, std::move(pixels->rgba)};
  };
  hooks.close_window = [&app, &loop] {
    loop.deliver([&app](app::LoopControl& control) { app::on_window_close_requested(app, control); });
  };
  return hooks;
}
#endif

// A tab's downloads go to the downloads module with the App's route.
void route_downloads(app::App& app) {
  platform::gtk::set_download_targets(
      *app.window, [&app](std::uint64_t view) -> std::optional<platform::DownloadHandler> {
        auto route = app::download_ui::route_for_view(app, view);
        if (!route) return std::nullopt;
        return downloads::engine_download_handler(std::move(route->runtime), std::move(route->context),
                                                  std::move(route->folder));
      });
}

}  // namespace

void read_test_options([[maybe_unused]] const std::vector<std::string>& args, [[maybe_unused]] RunInputs& inputs) {
#if LUMRA_TEST_HOOKS
  // The options' values are never addresses to open.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "--test-driver" && args[i] != "--update-feed" && args[i] != "--search-base" &&
        args[i] != "--adblock-source" && args[i] != "--translate-base" && args[i] != "--pam-config")
      continue;
    auto& list = inputs.addresses;
    if (auto it = std::find(list.begin(), list.end(), args[i + 1]); it != list.end()) list.erase(it);
    if (args[i] == "--update-feed") inputs.update_feed = args[i + 1];
    if (args[i] == "--search-base") inputs.search_base = args[i + 1];
    if (args[i] == "--adblock-source") inputs.adblock_source = args[i + 1];
    if (args[i] == "--translate-base") inputs.translate_base = args[i + 1];
    if (args[i] == "--pam-config") inputs.pam_config = args[i + 1];
  }
  inputs.test_driver = app::test_driver_option(args);
  if (!inputs.test_driver) {
    inputs.update_feed.reset();
    inputs.search_base.reset();
    inputs.adblock_source.reset();
    inputs.translate_base.reset();
    inputs.pam_config.reset();
  }
#endif
  // Without test hooks the program has no such options: the command line
  // took both names and their values as candidate addresses already.
}

int run(const RunInputs& in) {
  base::StartupTrace trace{std::chrono::steady_clock::now(), in.env.startup_trace_on()};
  base::startup_trace(trace, "run: enter");
  // Where the steady clock stood: a tool that started this process reads it
  // against its own clock and so sees the time before run began.
  base::startup_trace(trace, "run: steady clock " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                                    trace.start.time_since_epoch())
                                                    .count()) +
                                 " us");
  storage::set_current_profile_id(in.profile_id);

  // The AI key is opened and protected with the user's key from the first load on.
  app::secret_codec::install_user_secret_codec();
  // The profile's files and database (created on a first start, which waits
  // on the disk) load while the display is opened: neither needs the other.
  std::future<storage::ProfileLoad> loading =
      std::async(std::launch::async, [id = in.profile_id] { return app::profile_store::load_profile_store(id); });

  // Without a display there is no window: said where it was started from,
  // and the run is not marked, so the next start does not take it for a crash.
  if (auto ready = platform::gtk::init(); !ready) {
    log_error("нет дисплея: " + ready.error());
    std::fprintf(stderr, "%s: нет дисплея, окну негде открыться (%s)\n", kProductName, ready.error().c_str());
    return 1;
  }
  base::startup_trace(trace, "run: display open");
  const fs::path dir = storage::profile_dir(in.profile_id);
  const bool unfinished =
      storage::mark_run_started(dir, in.profile_id, storage::current_run_marker()).has_value();
  // Tab views get their permission, menu and proxy handlers from the backend.
  platform::gtk::install_gtk_view_extras();
  // Userscript include expressions the core's matcher cannot read are read by the toolkit's.
  userscripts::set_regex_fallback(platform::gtk::regex_search);

  storage::ProfileLoad loaded = loading.get();
  storage::Store store = std::move(loaded.store);
  base::startup_trace(trace, "run: store loaded");
  auto crash_tabs = app::crash_recovery_tabs(unfinished, store);
  const std::uint64_t crash_active = store.session_active;

  // Before the first web context, which is made with the window's views.
  const app::BrowserArgs args = app::build_browser_args(store.settings, in.env);
  apply_engine_environment(args);
  std::unique_ptr<platform::EventLoop> loop = platform::gtk::create_loop();
  auto shared = std::make_shared<app::LoopShared>(base::system_clock().unix_millis());
  app::AppLoop app_loop(*loop, shared,
                        app::LoopOptions{&base::system_clock(),
                                         [](LogLevel level, std::string_view text) { write_log_line(level, text); },
                                         report_loop_panic});

  // A signal to end is a quit like the menu's: the run ends in order.
  platform::gtk::on_termination_signals([proxy = app_loop.proxy()] {
    log_info("сигнал завершения: выход");
    (void)app::send_app_event(proxy, app::QuitRequested{});
  });

  auto [page_sender, page_receiver] = app::make_channel<app::AppEvent>();
  app::start_page_forwarder(std::move(page_receiver), app_loop.proxy()).detach();

  auto window = platform::gtk::create_window(window_options(in.profile_id, store.settings));
  if (!window) base::panic("не удалось создать окно");
  base::startup_trace(trace, "run: window built");

  app::AppInputs inputs{std::move(*window), app_loop.proxy(), std::move(page_sender), args, std::move(store),
                        in.profile_id, trace};
#if LUMRA_TEST_HOOKS
  if (in.update_feed) inputs.update_feed_url = *in.update_feed;
  inputs.search_base = in.search_base;
  inputs.adblock_source = in.adblock_source;
  inputs.translate_base = in.translate_base;
#endif
  platform::system::PamOptions pam;
#if LUMRA_TEST_HOOKS
  pam.config_dir = in.pam_config;
#endif
  inputs.system = platform::system::gtk::create_system_services(std::move(pam));
  auto built = app::app_new(std::move(inputs));
  if (!built) {
    log_error("веб-контекст страниц не создан: " + built.error());
    base::panic("не удалось инициализировать браузер");
  }
  app::App& app = **built;
  app.passwords.protector = app::passwords::user_secret_protector();
  if (loaded.status) base::append_sentence(app.status, *loaded.status);
  base::startup_trace(trace, "run: app initialized");

  // A second start of this profile reaches the loop and the window from now on.
  instance::bind_handoff_target(app_loop.proxy(), loop->proxy(), app.window.get());

  route_downloads(app);
  app::AppLoopHandler handler(app);
  app::connect_window_events(app, app_loop);
  app::window::apply_window_mode(app);
  // The saved route first, so the first tabs are built on it.
  app::net::restore_vpn_route(app);
  app::start_network_jobs(app);
  app::open_first_tabs(app, in.addresses, std::move(crash_tabs), crash_active);
  // The UI page's web process starts after the first page's, not before it
  // and in its way; the bars still come in this same pass.
  if (auto ui = app::build_chrome_view(app); !ui) {
    log_error("UI-страница не создана: " + ui.error());
    base::panic("не удалось инициализировать браузер");
  }
  app::net::check_warp_at_start(app);
  base::startup_trace(trace, "run: startup_ms=" + std::to_string(app::note_startup_done(app)) + " (before event loop)");

  shared->beat(base::system_clock().unix_millis());
  if (auto watchdog = app::start_watchdog(shared, base::system_clock(),
                                         [](LogLevel level, std::string_view text) { write_log_line(level, text); }))
    watchdog->detach();

#if LUMRA_TEST_HOOKS
  std::unique_ptr<app::TestDriver> driver;
  if (in.test_driver) {
    auto started = app::TestDriver::start(*in.test_driver, loop->proxy(), app, driver_hooks(app, app_loop, *app.window));
    if (started) {
      driver = std::move(*started);
    } else {
      log_error("тестовый драйвер не запущен: " + started.error());
    }
  }
#endif

  const int code = app_loop.run(handler);
  instance::unbind_handoff_window();
#if LUMRA_TEST_HOOKS
  driver.reset();
#endif
  built->reset();
  return code;
}

}  // namespace lumra::entry
