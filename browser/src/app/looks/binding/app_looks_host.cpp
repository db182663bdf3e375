/*
 * Lets the look commands work on the running App: run_look_command builds an AppLooksHost for the
 * one command, picks the function by the command's name and hands the host over. The host keeps no
 * state of its own, just a reference to the App, so every change lands directly in the App's store
 * and status text.
 */
#include "app/looks/binding/app_looks_host.hpp"

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/looks/look_commands.hpp"
#include "app/profile/profile_store.hpp"
#include "app/state/zoom_background.hpp"
#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::looks {

storage::Store& AppLooksHost::store() { return app_.store; }
void AppLooksHost::set_status(std::string text) { app_.status = std::move(text); }
void AppLooksHost::save() { profile_store::save_store(app_.store); }
void AppLooksHost::push() { chrome::sync_chrome_ui(app_); }
void AppLooksHost::window_colours() { state::apply_window_background(app_, app_.bridge); }
void AppLooksHost::relayout() { tabs::relayout(app_); }

std::optional<std::filesystem::path> AppLooksHost::open_file(const platform::system::OpenFileRequest& request) {
  // Without a dialog service the answer is the same as a cancelled dialog, so callers need one
  // check for both.
  if (!app_.system.dialogs) return std::nullopt;
  return app_.system.dialogs->open_file(request);
}

std::optional<std::filesystem::path> AppLooksHost::save_file(const platform::system::SaveFileRequest& request) {
  if (!app_.system.dialogs) return std::nullopt;
  return app_.system.dialogs->save_file(request);
}

// Integer division drops the part second: 1999 ms gives 1.
std::int64_t AppLooksHost::unix_seconds() { return static_cast<std::int64_t>(app_.clock->unix_millis() / 1000); }

bool run_look_command(App& app, const chrome::ChromeCommand& c) {
  AppLooksHost host(app);
  const std::string name = c.text("name").value_or("");
  if (c.name == "themeSave") {
    save_look_profile(host, name);
  } else if (c.name == "themeApply") {
    apply_look_profile(host, name);
  } else if (c.name == "themeDelete") {
    delete_look_profile(host, name);
  } else if (c.name == "themeRename") {
    rename_look_profile(host, c.text("old").value_or(""), name);
  } else if (c.name == "themeExport") {
    export_theme(host);
  } else if (c.name == "themeImport") {
    import_theme(host);
  } else if (c.name == "themeReset") {
    reset_appearance(host);
  } else if (c.name == "themePreset") {
    // Without an id nothing is applied, yet the command still counts as handled and the function
    // returns true.
    if (auto id = c.text("id")) apply_look_preset(host, *id);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::looks
