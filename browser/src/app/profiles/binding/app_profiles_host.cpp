/*
 * Connects the profile commands, which know just the ProfilesHost interface, to the running App.
 * run_profile_command unpacks the UI command and calls the matching function with a host made for
 * that call; the host keeps a reference to the App, so state and status changes land there
 * directly. The panel's rows are built when it opens, and the running marks are then refreshed by
 * repeated calls to refresh_running_marks.
 */
#include "app/profiles/binding/app_profiles_host.hpp"

#include <chrono>

#include "app/browser_args.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/profile/profile_store.hpp"
#include "app/profiles/profile_commands.hpp"
#include "main/instance/process_instance.hpp"
#include "storage/data_dir.hpp"

namespace lumra::app::profiles {

std::filesystem::path AppProfilesHost::data_dir() { return storage::resolve_data_dir(); }
std::string AppProfilesHost::running_id() { return app_.profile_id; }
bool AppProfilesHost::is_guest() { return app_.is_guest; }
storage::Store& AppProfilesHost::store() { return app_.store; }
void AppProfilesHost::save_store() { profile_store::save_store(app_.store); }
PanelRows& AppProfilesHost::panel() { return app_.profiles; }
void AppProfilesHost::set_status(std::string text) { app_.status = std::move(text); }
void AppProfilesHost::push() { chrome::sync_chrome_ui(app_); }

bool AppProfilesHost::is_running(const std::string& id) {
  return instance::profile_instance_running(data_dir(), id);
}

// Three outcomes: nullopt when there is no process service or no path to the own executable, an
// error text when the start failed, and an empty success. The commands word their status by this
// difference.
std::optional<std::expected<void, std::string>> AppProfilesHost::start_self(const std::vector<std::string>& args) {
  if (!app_.system.processes || !app_.system.processes->own_executable()) return std::nullopt;
  if (auto started = app_.system.processes->start_self(args, own_copy_environment()); !started) {
    return std::expected<void, std::string>(std::unexpect, started.error().text);
  }
  return std::expected<void, std::string>{};
}

bool run_profile_command(App& app, const chrome::ChromeCommand& c) {
  // The owner is checked before the names, so a command of another owner is left alone even if its
  // name matches.
  if (c.owner != chrome::Owner::profiles) return false;
  AppProfilesHost host(app);
  const std::string id = c.text("id").value_or("");
  if (c.name == "openProfile" || c.name == "switchProfile") {
    open_profile(host, id);
  } else if (c.name == "addProfile") {
    add_profile(host, c.text("name").value_or(""), c.text("color"));
  } else if (c.name == "editProfile") {
    edit_profile(host, id, c.text("name").value_or(""), c.text("color"));
  } else if (c.name == "deleteProfile") {
    delete_profile(host, id);
  } else if (c.name == "openGuest") {
    open_guest(host);
  } else {
    return false;
  }
  return true;
}

void on_panel_opened(App& app) {
  AppProfilesHost host(app);
  profiles_panel_list(host);
  // Stamped after the rows are built, so the first refresh waits a full second from here.
  app.profiles.checked = app.now();
}

void refresh_running_marks(App& app) {
  if (app.ui.open_panel != "profile") return;
  const auto now = app.now();
  // The stamp moves on at each check, changed or not. After a check at 10.0 s a call at 10.4 s
  // returns here, and one at 11.0 s checks again.
  if (now - app.profiles.checked < std::chrono::seconds(1)) return;
  app.profiles.checked = now;
  AppProfilesHost host(app);
  if (profile_in_use_states(host)) chrome::sync_chrome_ui(app);
}

}  // namespace lumra::app::profiles
