#pragma once

// What the settings commands change beyond the settings record: the steps
// that follow a change and the few pieces of application state some keys
// touch. The App binds it to its members; tests record the calls.

#include <string>

#include "storage/store.hpp"

namespace lumra::app::settings_cmds {

class SettingsHost {
 public:
  virtual ~SettingsHost() = default;

  // The running profile's store: its settings, site rules and AI chat.
  virtual storage::Store& store() = 0;
  virtual void set_status(std::string text) = 0;

  // The steps shared by every settings change.
  virtual void save() = 0;
  virtual void push() = 0;
  virtual void window_colours() = 0;
  virtual void relayout() = 0;
  virtual void page_scripts() = 0;
  // The permission byte from the settings, the per-site map from the rules.
  virtual void permission_bits() = 0;
  // Redirect, download and protection flags from the settings.
  virtual void guard_flags() = 0;
  virtual void protection_push() = 0;

  // State some keys touch.
  virtual void memory_saver_due() = 0;  // the next Memory Saver pass runs at once
  virtual void clear_last_freed() = 0;
  virtual void rearm_minimize() = 0;    // the minimise action may run again
  virtual void drop_new_tab_cache() = 0;
  // Closes the download bubble; true when one was shown.
  virtual bool close_download_bubble() = 0;
  virtual void apply_window_mode() = 0;
  virtual void recreate_video_tabs() = 0;
  virtual void metrics_due() = 0;  // the next per-tab metrics sample is due now
  virtual void start_rules_check() = 0;
};

}  // namespace lumra::app::settings_cmds
