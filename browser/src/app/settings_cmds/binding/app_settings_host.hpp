#pragma once

// The settings commands over the App.

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

class AppSettingsHost final : public SettingsHost {
 public:
  explicit AppSettingsHost(App& app) : app_(app) {}

  storage::Store& store() override;
  void set_status(std::string text) override;
  void save() override;
  void push() override;
  void window_colours() override;
  void relayout() override;
  void page_scripts() override;
  void permission_bits() override;
  void guard_flags() override;
  void protection_push() override;
  void memory_saver_due() override;
  void clear_last_freed() override;
  void rearm_minimize() override;
  void drop_new_tab_cache() override;
  bool close_download_bubble() override;
  void apply_window_mode() override;
  void recreate_video_tabs() override;
  void metrics_due() override;
  void start_rules_check() override;

 private:
  App& app_;
};

// Runs one settings command ("set", "toggle", "reset", "resetSection") on
// the App; false for a command of another owner or one not built here (the
// look and theme commands).
bool run_settings_command(App& app, const chrome::ChromeCommand& command);

}  // namespace lumra::app::settings_cmds
