#include "app/chrome/binding/app_chrome_env.hpp"

#include <utility>

#include "app/chrome/dispatch.hpp"
#include "app/settings_cmds/apply_setting.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/profile/profile_store.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/split_view.hpp"

namespace lumra::app::chrome {

storage::Store& AppChromeEnv::store() { return app_.store; }
void AppChromeEnv::save_store() { profile_store::save_store(app_.store); }
session::Rescue& AppChromeEnv::rescue() { return app_.rescue; }
void AppChromeEnv::answer_rescue() { session::answer_rescue(app_); }

void AppChromeEnv::apply_setting(std::string_view key, std::string_view value_json) {
  settings_cmds::AppSettingsHost host(app_);
  (void)settings_cmds::apply_setting(host, key, value_json);
}

void AppChromeEnv::forget_warning_page() {
  app_.bridge.warning.reset();
  app_.protection.unsafe_page_view.reset();
}

void AppChromeEnv::navigate_right_pane(const std::string& address) { chrome::navigate_right_pane(app_, address); }

std::optional<std::string>& AppChromeEnv::pending_address() { return app_.net.pending_navigation; }

void navigate_right_pane(App& app, const std::string& address) {
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  tabs::navigate_right_pane(t, address, std::nullopt);
}

void navigate_address(App& app, std::string_view text) {
  tabs::AppTabsHost host(app, app.tabs);
  AppChromeEnv env(app);
  tabs::Tabs t{app.tabs, host};
  omnibox::navigate_address(t, env, text);
}

void navigate_pending_address(App& app) {
  if (!app.net.pending_navigation) return;
  tabs::AppTabsHost host(app, app.tabs);
  AppChromeEnv env(app);
  tabs::Tabs t{app.tabs, host};
  omnibox::run_pending_navigation(t, env);
}

bool run_dispatcher_command(App& app, const ChromeCommand& command) {
  if (!is_dispatcher_row(command)) return false;
  tabs::AppTabsHost host(app, app.tabs);
  AppChromeEnv env(app);
  ChromeContext ctx{tabs::Tabs{app.tabs, host}, env};
  (void)dispatch(ctx, command);
  return true;
}

}  // namespace lumra::app::chrome
