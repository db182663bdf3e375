#pragma once

// The saved tab set commands of the UI page over the App.

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::tab_sets {

// Runs setSave, setOpen, setRename or setDelete; false for a command of
// another owner.
bool run_tab_set_command(App& app, const chrome::ChromeCommand& command);

}  // namespace lumra::app::tab_sets
