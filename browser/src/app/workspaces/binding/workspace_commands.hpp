#pragma once

// The workspace commands of the UI page over the App.

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/workspaces/workspaces.hpp"

namespace lumra::app::workspaces {

// Runs spaceNew, spaceOpen, spaceSave, spaceRename, spaceDelete or
// spaceIcon; false for a command of another owner.
bool run_workspace_command(App& app, const chrome::ChromeCommand& command);

}  // namespace lumra::app::workspaces
