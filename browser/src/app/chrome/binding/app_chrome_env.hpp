#pragma once

// The dispatcher over the App. Until the App keeps the tab module's state
// itself, the caller hands that state in; the hub's dispatcher seam then
// needs one line: run_chrome_command(app, tab_state, text).

#include <string_view>

#include "app/app.hpp"
#include "app/chrome/chrome_env.hpp"
#include "app/tabs/tabs_state.hpp"

namespace lumra::app::chrome {

class AppChromeEnv final : public ChromeEnv {
 public:
  AppChromeEnv(App& app, session::Rescue& rescue) : app_(app), rescue_(rescue) {}

  storage::Store& store() override;
  void save_store() override;
  session::Rescue& rescue() override;
  void apply_setting(std::string_view key, std::string_view value_json) override;
  void forget_warning_page() override;
  void navigate_right_pane(const std::string& address) override;
  std::optional<std::string>& pending_address() override;

 private:
  App& app_;
  session::Rescue& rescue_;
};

// One UI message through the dispatcher, with the App's crash-recovery
// tabs lent to it for the message.
void run_chrome_command(App& app, tabs::TabsState& state, std::string_view message);

}  // namespace lumra::app::chrome
