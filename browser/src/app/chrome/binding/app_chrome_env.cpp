#include "app/chrome/binding/app_chrome_env.hpp"

#include <utility>

#include "app/chrome/dispatch.hpp"
#include "app/storage_seams.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"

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

bool is_tab_row(const ChromeCommand& c) {
  switch (c.owner) {
    case Owner::tabs:
    case Owner::omnibox:
    case Owner::session:
    case Owner::tab_order:
    case Owner::memory_saver: return true;
    case Owner::window: return c.name == "quit" || c.name == "focusPage";
    default: return false;
  }
}

bool run_chrome_command(App& app, tabs::TabsState& state, std::string_view message) {
  const std::optional<ChromeCommand> command = parse_chrome_command(message);
  if (!command || !is_tab_row(*command)) return false;
  tabs::AppTabsHost host(app, state);
  session::Rescue rescue{std::move(app.crash_tabs), app.crash_tabs_active, 0};
  AppChromeEnv env(app, rescue);
  ChromeContext ctx{tabs::Tabs{state, host}, env};
  dispatch(ctx, *command);
  app.crash_tabs = std::move(rescue.tabs);
  app.crash_tabs_active = rescue.active;
  return true;
}

}  // namespace lumra::app::chrome
