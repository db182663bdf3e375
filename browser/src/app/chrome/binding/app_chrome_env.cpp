#include "app/chrome/binding/app_chrome_env.hpp"

#include <utility>

#include "app/chrome/dispatch.hpp"
#include "app/chrome_seams.hpp"
#include "app/state/ui_push.hpp"
#include "app/storage_seams.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/layout.hpp"
#include "app/update_check.hpp"
#include "base/log.hpp"

namespace lumra::app::chrome {

storage::Store& AppChromeEnv::store() { return app_.store; }
void AppChromeEnv::save_store() { profile_store::save_store(app_.store); }
session::Rescue& AppChromeEnv::rescue() { return rescue_; }

void AppChromeEnv::apply_setting(std::string_view, std::string_view) {
  // Settings are applied by the settings feature's apply_setting once it lands.
}

void AppChromeEnv::forget_warning_page() {
  app_.bridge.warning.reset();
  app_.protection.unsafe_page_view.reset();
}

void AppChromeEnv::navigate_right_pane(const std::string&) {
  // The split-view pane is loaded by the split-view feature once it lands.
}

std::optional<std::string>& AppChromeEnv::pending_address() { return app_.net.pending_navigation; }

namespace {

// The owners the App carries out already: the UI bridge and the update check.
bool run_app_owned(App& app, tabs::Tabs& t, const ChromeCommand& c) {
  if (c.name == "ready") {
    if (!app.ui.ready) log_info("UI-страница готова");
    app.ui.ready = true;
    // The page's render exists now: whatever was pushed before may be lost.
    state::ui_page_ready(app, app.bridge);
  } else if (c.name == "closePanel") {
    app.ui.open_panel.reset();
    tabs::relayout(t);
    sync_chrome_ui(app);
  } else if (c.name == "checkUpdate") {
    update::check_update_command(app);
  } else if (c.name == "openUpdate") {
    update::open_update_command(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void run_chrome_command(App& app, tabs::TabsState& state, std::string_view message) {
  const std::optional<ChromeCommand> command = parse_chrome_command(message);
  if (!command) return;
  tabs::AppTabsHost host(app, state);
  tabs::Tabs t{state, host};
  if (run_app_owned(app, t, *command)) return;
  session::Rescue rescue{std::move(app.crash_tabs), app.crash_tabs_active, 0};
  AppChromeEnv env(app, rescue);
  ChromeContext ctx{t, env};
  dispatch(ctx, *command);
  app.crash_tabs = std::move(rescue.tabs);
  app.crash_tabs_active = rescue.active;
}

}  // namespace lumra::app::chrome
