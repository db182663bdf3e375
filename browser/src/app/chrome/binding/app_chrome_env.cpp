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

void AppChromeEnv::forget_warning_page() { app_.protection.unsafe_page_view.reset(); }

void AppChromeEnv::navigate_right_pane(const std::string&) {
  // The split-view pane is loaded by the split-view feature once it lands.
}

std::optional<std::string>& AppChromeEnv::pending_address() { return app_.net.pending_navigation; }

void run_chrome_command(App& app, tabs::TabsState& state, std::string_view message) {
  session::Rescue rescue{std::move(app.crash_tabs), app.crash_tabs_active, 0};
  tabs::AppTabsHost host(app, state);
  AppChromeEnv env(app, rescue);
  ChromeContext ctx{tabs::Tabs{state, host}, env};
  handle_chrome_command(ctx, message);
  app.crash_tabs = std::move(rescue.tabs);
  app.crash_tabs_active = rescue.active;
}

}  // namespace lumra::app::chrome
