#pragma once

// What the runtime core calls in features that are built later: site
// protection, userscripts and their install pages, passwords and the
// AI assistant. Each feature replaces its bodies here; callers stay.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace lumra::app::protection {
[[nodiscard]] std::string build_danger_page(const std::string& url,
                                            const std::optional<std::vector<std::string>>& reasons, bool light);
void rebuild_inject_scripts(App& app);
void record_rules_error(const std::string& text);
void publish_site_perms(App& app, const std::vector<storage::SiteRule>& rules);
// Loads the rules file (the built-in rules when it is missing or damaged),
// installs the process-wide rule set and hands it to the engine at once.
void install_rules_at_start(App& app);
// Hands the rules in force and the protection switch to the engine's request
// filter, which serves every open page at once (nothing when unchanged).
// Every swap of the rules and every change of the switch calls it.
void push_request_rules(App& app);
}  // namespace lumra::app::protection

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
}  // namespace lumra::app::scripts

namespace lumra::app::passwords {
[[nodiscard]] bool vault_exists();
[[nodiscard]] std::vector<std::string> load_never_sites();
}  // namespace lumra::app::passwords

