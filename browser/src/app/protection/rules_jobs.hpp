#pragma once

// The ad-blocking rules' background jobs over the App: the published rules
// check (from the UI and once at start when due) and the EasyList download.
// Each runs on its own thread and answers with RulesResult.

#include <filesystem>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::protection {

// The data directory the rules files live in (not created here).
[[nodiscard]] std::filesystem::path rules_data_dir();

// "adblockCheck" and the automatic-update switch turned on.
void start_rules_check(App& app);
// At start: a check when the automatic update is on and a day has passed.
void startup_rules_check(App& app);
// "adblockEasyList".
void start_easylist_download(App& app);
// "adblockImport": a list file chosen in the open-file dialog.
void start_filter_import(App& app);

// "adblockReport": the report file in the data directory; its path goes to
// the ad-block panel.
void write_adblock_report(App& app);

// The ad-blocking commands of the UI page; false for any other name.
bool run_rules_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::protection
