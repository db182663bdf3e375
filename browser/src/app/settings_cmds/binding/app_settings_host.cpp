/*
 * Connects the settings commands to the running App. run_settings_command takes a command of the
 * settings owner, wraps the App in a host for that one command and hands over to the set, toggle
 * or reset code, which calls back through the host. The host's methods change App state, write
 * cells shared with the tabs, or call the module that does the work. Several of them publish what
 * app_.store holds, so a new value has to be stored before they are called.
 */
#include "app/settings_cmds/binding/app_settings_host.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/profile/profile_store.hpp"
#include "app/protection/site_protection.hpp"
#include "app/settings_cmds/apply_setting.hpp"
#include "app/settings_cmds/apply_toggle.hpp"
#include "app/protection/rules_jobs.hpp"
#include "app/settings_cmds/reset_settings.hpp"
#include "app/state/zoom_background.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/permissions.hpp"
#include "app/window/window_modes.hpp"

namespace lumra::app::settings_cmds {
namespace {

// `now` moved back by `by`, or the clock's start when it has run for less.
base::MonotonicTime back_by(base::MonotonicTime now, std::chrono::seconds by) {
  // The smaller of the two spans is taken off, so the result never falls before the clock's start:
  // 100 s less 60 s gives 40 s, while 40 s less 60 s gives 0.
  return now - base::MonotonicTime::duration(std::min<base::MonotonicTime::duration>(by, now.time_since_epoch()));
}

}  // namespace

storage::Store& AppSettingsHost::store() { return app_.store; }
void AppSettingsHost::set_status(std::string text) { app_.status = std::move(text); }
void AppSettingsHost::save() { profile_store::save_store(app_.store); }
void AppSettingsHost::push() { chrome::sync_chrome_ui(app_); }
void AppSettingsHost::window_colours() { state::apply_window_background(app_, app_.bridge); }
// The menu flag is published first, then the layout is redone.
void AppSettingsHost::relayout() { tabs::publish_own_menu_flag(app_); tabs::relayout(app_); }
void AppSettingsHost::page_scripts() { protection::renew_page_scripts(app_); }

void AppSettingsHost::permission_bits() {
  // The cells are shared with every tab's handlers: written in place.
  app_.tabs.cells.perm_defaults->store(tabs::permission_bits(app_.store.settings));
  protection::publish_site_perms(app_, app_.store.site_rules);
}

// All three cells are written from the store each time, so the call is right whichever of the
// guards changed.
void AppSettingsHost::guard_flags() {
  const auto& st = app_.store.settings;
  app_.tabs.cells.redirect_guard->store(st.redirect_guard);
  app_.tabs.cells.download_guard->store(st.download_guard);
  app_.tabs.cells.protection->store(st.protection_on);
}

void AppSettingsHost::protection_push() {
  // The engine's request filter serves every page; the page switches follow,
  // and the views' own right-button handling with them.
  protection::push_request_rules(app_);
  app_.tabs.cells.gestures->store(app_.store.settings.mouse_gestures);
  // The ids are copied out first, so the pushes below do not run while a loop is walking the tab
  // list.
  std::vector<std::uint64_t> views;
  for (const Tab& tab : app_.tabs.list) views.push_back(tab.id);
  for (std::uint64_t id : views) protection::push_site_protection(app_, id);
}

// Backdates the last run by 60 seconds, so the saver counts as having waited that long already.
void AppSettingsHost::memory_saver_due() { app_.house.memory_saver_ran = back_by(app_.now(), std::chrono::seconds(60)); }
void AppSettingsHost::clear_last_freed() { app_.tabs.memory_stats.freed_mb = 0; }

// Both marks go back together, so the minimize work can be probed and done anew.
void AppSettingsHost::rearm_minimize() {
  app_.win.minimize_done = false;
  app_.win.minimize_probed = false;
}

void AppSettingsHost::drop_new_tab_cache() { app_.ai.ntp_cache.reset(); }

// Returns whether a bubble was open, so the caller can tell a real change from a call with nothing
// to close.
bool AppSettingsHost::close_download_bubble() {
  if (!app_.downloads.bubble) return false;
  app_.downloads.bubble.reset();
  return true;
}

void AppSettingsHost::apply_window_mode() { window::apply_window_mode(app_); }
void AppSettingsHost::recreate_video_tabs() { tabs::recreate_youtube_tabs(app_); }
// Same backdating as for the memory saver, by 10 seconds.
void AppSettingsHost::metrics_due() { app_.house.metrics_sampled = back_by(app_.now(), std::chrono::seconds(10)); }
void AppSettingsHost::start_rules_check() { protection::start_rules_check(app_); }

// True means the command was one of the four handled here, not that a setting changed: the results
// of set and toggle are dropped, so an unknown key also gives true.
bool run_settings_command(App& app, const chrome::ChromeCommand& command) {
  if (command.owner != chrome::Owner::settings) return false;
  AppSettingsHost host(app);
  if (command.name == "set") {
    (void)apply_setting(host, command.text("key").value_or(""), command.json("value").value_or("null"));
  } else if (command.name == "toggle") {
    (void)toggle_setting(host, command.text("name").value_or(""));
  } else if (command.name == "reset") {
    reset_all_settings(host);
  } else if (command.name == "resetSection") {
    // Without a section nothing is reset, yet the command still counts as handled.
    if (auto section = command.text("section")) reset_settings_section(host, *section);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::settings_cmds
