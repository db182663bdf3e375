#pragma once

// The look commands over the App.

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/looks/looks_host.hpp"

namespace lumra::app::looks {

class AppLooksHost final : public LooksHost {
 public:
  explicit AppLooksHost(App& app) : app_(app) {}

  storage::Store& store() override;
  void set_status(std::string text) override;
  void save() override;
  void push() override;
  void window_colours() override;
  void relayout() override;
  std::optional<std::filesystem::path> open_file(const platform::system::OpenFileRequest& request) override;
  std::optional<std::filesystem::path> save_file(const platform::system::SaveFileRequest& request) override;
  std::int64_t unix_seconds() override;

 private:
  App& app_;
};

// Runs one look command ("themeSave", "themeApply", "themeDelete",
// "themeRename", "themeExport", "themeImport", "themeReset",
// "themePreset"); false for any other command.
bool run_look_command(App& app, const chrome::ChromeCommand& command);

}  // namespace lumra::app::looks
