#pragma once

// The userscript side of the App: the GM bridge's answers to a page, the
// install pages and the script list the UI page shows. Installing scripts
// is not built yet; these say so instead of doing nothing.

#include <cstdint>
#include <expected>
#include <string>

#include "app/app.hpp"

namespace lumra::app::scripts {
void gm_dispatch(App& app, std::uint64_t view_id, const std::string& payload);
void open_install_page(App& app, std::uint64_t view_id, const std::string& url);
// The install or update page for a fetched script with valid metadata, or
// the failure text when its metadata block is not valid.
[[nodiscard]] std::expected<std::string, std::string> build_install_page_for(App& app, const std::string& token,
                                                                             const std::string& source);
[[nodiscard]] std::string build_install_result_page(const std::string& title, const std::string& detail,
                                                    bool light);
[[nodiscard]] std::string catalog_summary_json();
// Hands the UI page the installed-script list (empty until scripts install).
void installed_scripts_json(App& app);
}  // namespace lumra::app::scripts
