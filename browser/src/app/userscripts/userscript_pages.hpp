#pragma once

// The userscript side of the App: the installed-script store of the
// profile, the extensions panel's list and its switch and remove commands,
// the GM bridge's answers to a page and the install pages. Installing from
// an address and the catalog are not built yet; those say so.

#include <cstdint>
#include <expected>
#include <string>

#include <filesystem>

#include "app/app.hpp"
#include "app/chrome/command.hpp"

namespace lumra::app::scripts {
// Makes the profile's store and reads the folder once.
void load_installed_scripts(App& app, const std::filesystem::path& dir);
// The userscriptsCatalog command: "installed", "toggle" and "remove" act;
// the catalog's own acts answer that they are not built yet.
[[nodiscard]] bool run_catalog_command(App& app, const chrome::ChromeCommand& c);
void open_install_page(App& app, std::uint64_t view_id, const std::string& url);
// The install or update page for a fetched script with valid metadata, or
// the failure text when its metadata block is not valid.
[[nodiscard]] std::expected<std::string, std::string> build_install_page_for(App& app, const std::string& token,
                                                                             const std::string& source);
[[nodiscard]] std::string build_install_result_page(const std::string& title, const std::string& detail,
                                                    bool light);
[[nodiscard]] std::string catalog_summary_json();
// Hands the UI page the installed-script list ({count, items} by name).
void installed_scripts_json(App& app);
}  // namespace lumra::app::scripts
