/*
 * Stands in for the application behind apply_setting. Each effect appends a short name to steps,
 * in call order, which lets a test compare the whole sequence at once. The store is held in memory
 * and written out only by save, and saved() reads that file back.
 */
#pragma once

// A settings host that records each step by name and saves the store into
// a real temporary folder, so a test reads back what a restart would.

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/settings_cmds/settings_host.hpp"
#include "storage/store.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::settings_cmds::test {

class RecordingHost : public SettingsHost {
 public:
  // The same store that save writes, so a change made through this reference reaches the file on
  // the next save.
  storage::Store& store() override { return store_; }
  // Not recorded as a step, so the expected step lists need no entry for status texts.
  void set_status(std::string text) override { status = std::move(text); }
  void save() override {
    steps.push_back("save");
    (void)storage::save_store_file(store_, dir.path(), "default", storage::HistoryPlace::store_file);
  }
  void push() override { steps.push_back("push"); }
  void window_colours() override { steps.push_back("colours"); }
  void relayout() override { steps.push_back("relayout"); }
  void page_scripts() override { steps.push_back("scripts"); }
  void permission_bits() override { steps.push_back("perms"); }
  void guard_flags() override { steps.push_back("guards"); }
  void protection_push() override { steps.push_back("protect"); }
  void memory_saver_due() override { steps.push_back("ms_due"); }
  void clear_last_freed() override { steps.push_back("last_freed"); }
  void rearm_minimize() override { steps.push_back("rearm"); }
  void drop_new_tab_cache() override { steps.push_back("ntp"); }
  // Reports whether a bubble was shown and clears the flag in one go, so a second call returns
  // false.
  bool close_download_bubble() override {
    steps.push_back("bubble");
    return std::exchange(bubble_shown, false);
  }
  void apply_window_mode() override { steps.push_back("window_mode"); }
  void recreate_video_tabs() override { steps.push_back("video_tabs"); }
  void metrics_due() override { steps.push_back("metrics"); }
  void start_rules_check() override {
    steps.push_back("rules_check");
    // Sets a status of its own, so a test can see whether the caller leaves it or writes over it.
    status = "rules check";
  }

  settings::Settings& settings() { return store_.settings; }
  // The settings as the saved file holds them; none when nothing was saved.
  std::optional<settings::Settings> saved() const {
    // Must name the file that save writes into the same folder.
    auto read = storage::read_store_file(dir.path() / "store.json");
    if (!read) return std::nullopt;
    return read->settings;
  }

  std::vector<std::string> steps;
  // Empty until a status is set; a test resets it to tell a new status from an earlier one.
  std::optional<std::string> status;
  bool bubble_shown = false;
  testing::TempDir dir;

 private:
  // Starts from the default store, so the values a test expects before its first change are the
  // defaults.
  storage::Store store_ = storage::default_store();
};

}  // namespace lumra::app::settings_cmds::test
