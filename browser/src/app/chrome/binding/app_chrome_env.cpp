#include "app/chrome/binding/app_chrome_env.hpp"

#include <utility>

#include "app/chrome/dispatch.hpp"
#include "app/settings_cmds/apply_setting.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/storage_seams.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"

namespace lumra::app::chrome {

storage::Store& AppChromeEnv::store() { return app_.store; }
void AppChromeEnv::save_store() { profile_store::save_store(app_.store); }
session::Rescue& AppChromeEnv::rescue() { return rescue_; }

void AppChromeEnv::apply_setting(std::string_view key, std::string_view value_json) {
  settings_cmds::AppSettingsHost host(app_);
  (void)settings_cmds::apply_setting(host, key, value_json);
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
    case Owner::memory_saver:
    case Owner::bookmarks: return true;
    case Owner::window: return c.name == "quit" || c.name == "focusPage";
    default: return false;
  }
}

bool run_chrome_command(App& app, tabs::TabsState& state, std::string_view message) {
  const std::optional<ChromeCommand> command = parse_chrome_command(message);
  if (!command) return false;
  // Toggles and resets reach more of the App than the environment offers.
  if (command->owner == Owner::settings) return settings_cmds::run_settings_command(app, *command);
  if (!is_tab_row(*command)) return false;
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
