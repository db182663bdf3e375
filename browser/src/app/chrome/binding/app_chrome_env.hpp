#pragma once

// The dispatcher over the App. The tab and page rows built here run through
// it; every other command stays with the App's own handler, so the hub's
// dispatcher seam starts with
//   if (chrome::run_chrome_command(app, tab_state, text)) return;

#include <string_view>

#include "app/app.hpp"
#include "app/chrome/chrome_env.hpp"
#include "app/chrome/command.hpp"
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

// The rows built here: tab and page commands, the address bar, restoring
// the session, tab order and groups, unloading, quit, focusPage and the
// bookmark commands. The settings commands run too (run_chrome_command).
[[nodiscard]] bool is_tab_row(const ChromeCommand& command);

// Runs one UI message when it is such a row (the App's crash-recovery tabs
// lent to it for the message) or a settings command ("set", "toggle",
// "reset", "resetSection") and returns true; false for any other message,
// which the caller handles (or drops) as before.
[[nodiscard]] bool run_chrome_command(App& app, tabs::TabsState& state, std::string_view message);

}  // namespace lumra::app::chrome
