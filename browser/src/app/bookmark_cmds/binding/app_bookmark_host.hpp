#pragma once

// The bookmark commands over the App.

#include <optional>

#include "app/app.hpp"
#include "app/bookmark_cmds/bookmark_host.hpp"
#include "app/command/command.hpp"

namespace lumra::app::bookmark_cmds {

class AppBookmarkHost final : public BookmarkHost {
 public:
  // `active` is the page of the active tab of the tab model in use.
  AppBookmarkHost(App& app, std::optional<ActivePage> active) : app_(app), active_(std::move(active)) {}

  storage::Store& store() override;
  std::optional<ActivePage> active_page() override;
  void set_status(std::string text) override;
  void save() override;
  void push() override;

 private:
  App& app_;
  std::optional<ActivePage> active_;
};

// The active page of the App's own tab list.
[[nodiscard]] std::optional<ActivePage> app_active_page(const App& app);

// Runs one bookmark command on the App; false for a command of another
// owner. `active` defaults to app_active_page.
bool run_bookmark_command(App& app, const chrome::ChromeCommand& command);
bool run_bookmark_command(App& app, const chrome::ChromeCommand& command, std::optional<ActivePage> active);

}  // namespace lumra::app::bookmark_cmds
