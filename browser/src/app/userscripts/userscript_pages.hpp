#pragma once

// The userscript side of the App: the installed-script store of the
// profile, the extensions panel's list and its commands, the catalog, the
// GM bridge's answers to a page and the install pages a tab shows when it
// opens a userscript address.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "userscripts/catalog_live.hpp"

namespace lumra::app::scripts {
// Makes the profile's store and reads the folder once; the catalog's live
// cache follows the same folder.
void load_installed_scripts(App& app, const std::filesystem::path& dir);
// Names the files the last load of the store left out for their size, on
// their own or with the others together; empty when none was.
[[nodiscard]] std::string left_out_status(const userscripts::ScriptStore& store);
// The userscriptsCatalog command: the installed list, its switch and
// remove, and the catalog's list and refresh.
[[nodiscard]] bool run_catalog_command(App& app, const chrome::ChromeCommand& c);
// The `userscripts` command: the folder opened as its catalog act does.
[[nodiscard]] bool run_folder_command(App& app, const chrome::ChromeCommand& c);
// The profile's userscripts folder, made when missing, read again for the
// pages and shown in the desktop's file manager; a failure is the status.
void open_userscripts_folder(App& app);
[[nodiscard]] std::filesystem::path userscripts_folder(const App& app);
// An address of the catalog site in a new active tab; any other address
// opens nothing.
void open_catalog_page(App& app, const std::string& url);
// Install from an address: the page in the tab, its download's result and
// the page's own messages (close, cancel, retry, install).
void open_install_page(App& app, std::uint64_t view_id, const std::string& url);
void apply_script_fetched(App& app, ScriptFetched& e);
void install_page_ipc(App& app, std::uint64_t view_id, const nlohmann::json& message);
// Whether `tab` shows one of the install pages, which the core names.
bool shows_install_page(const Tab& tab);
// A fresh unpredictable token for an install page or a prompt.
[[nodiscard]] std::string new_install_token();

// The catalog of the running profile, the same object for every reader.
[[nodiscard]] std::shared_ptr<userscripts::LiveCatalog> live_catalog();
[[nodiscard]] std::string catalog_summary_json();
// Hands the UI page the installed-script list ({count, items} by name).
void installed_scripts_json(App& app);
}  // namespace lumra::app::scripts
