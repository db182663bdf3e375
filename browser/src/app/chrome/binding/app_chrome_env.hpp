#pragma once

// The dispatcher bound to the App: its store, crash-recovery tabs, waiting
// address and the tab operations' App host.

#include <string_view>

#include "app/app.hpp"
#include "app/chrome/chrome_env.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/command/command.hpp"

namespace lumra::app::chrome {

class AppChromeEnv final : public ChromeEnv {
 public:
  explicit AppChromeEnv(App& app) : app_(app) {}

  storage::Store& store() override;
  void save_store() override;
  session::Rescue& rescue() override;
  void answer_rescue() override;
  void apply_setting(std::string_view key, std::string_view value_json) override;
  void forget_warning_page() override;
  void navigate_right_pane(const std::string& address) override;
  std::optional<std::string>& pending_address() override;

 private:
  App& app_;
};

// Runs one command on the App's tabs when the dispatcher carries it (the tab
// and page rows, quit and focusPage) and returns true; false for any other
// command.
[[nodiscard]] bool run_dispatcher_command(App& app, const ChromeCommand& command);

}  // namespace lumra::app::chrome
