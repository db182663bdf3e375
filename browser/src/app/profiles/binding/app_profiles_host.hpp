#pragma once

// The profile commands over the App.

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/profiles/profiles_host.hpp"

namespace lumra::app::profiles {

class AppProfilesHost final : public ProfilesHost {
 public:
  explicit AppProfilesHost(App& app) : app_(app) {}

  std::filesystem::path data_dir() override;
  std::string running_id() override;
  bool is_guest() override;
  storage::Store& store() override;
  void save_store() override;
  PanelRows& panel() override;
  void set_status(std::string text) override;
  void push() override;
  bool is_running(const std::string& id) override;
  std::optional<std::expected<void, std::string>> start_self(const std::vector<std::string>& args) override;

 private:
  App& app_;
};

// Runs one profile command ("openProfile", "switchProfile", "addProfile",
// "editProfile", "deleteProfile", "openGuest"); false for any other.
bool run_profile_command(App& app, const chrome::ChromeCommand& command);

// The panel was opened: fresh rows and running marks.
void on_panel_opened(App& app);
// While the panel is open, other windows' profiles start and end: their
// marks are checked again every second and pushed when they changed.
void refresh_running_marks(App& app);

}  // namespace lumra::app::profiles
