#pragma once

// The UI commands of import from other browsers, the backup file and the
// sync file. Each runs to its end on the main thread and reports in the
// status line.

#include <string>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::imports {

// Runs the command when it is one of these; false otherwise.
bool run_import_command(App& app, const chrome::ChromeCommand& c);

// Looks for other browsers again (also on every opening of the import
// panel); sets the status line, does not push.
void import_scan(App& app);
// Imports the listed source with that id; pushes.
void import_run(App& app, const std::string& id);

// Sync with "lumra-sync.json" in the chosen folder; pushes.
void run_folder_sync(App& app);
void pick_sync_folder(App& app);

// The backup file: the chosen sections written to a file picked in the save
// dialog; a file picked in the open dialog restored (merge or replace).
void export_backup(App& app);
void import_backup(App& app);

}  // namespace lumra::app::imports
