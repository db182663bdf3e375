#pragma once

// Site protection over the App: the danger page, the page scripts every tab
// gets at creation, the per-site switches and permissions, and the rules
// handed to the engine's request filter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace lumra::app::protection {
// The address the warning page is loaded under.
inline constexpr std::string_view kWarningPageBase = "lumra://danger/";
// The warning page for a diverted address; its buttons send `nonce` back.
[[nodiscard]] std::string build_danger_page(const std::string& url,
                                            const std::optional<std::vector<std::string>>& reasons, bool light,
                                            const std::string& nonce);
// Shows the warning page in the diverted view and arms its go-on button.
void show_warning_page(App& app, const UnsafeSite& e);
// Says that the request filter refused `url`, and how to let it through.
[[nodiscard]] std::string build_blocked_page(const std::string& url, bool light);
// Shows that page in place of the refused one, under its address.
void show_blocked_page(App& app, const BlockedPage& e);
// A load started in a view: disarms the warning page it showed, if any.
void view_load_started(App& app, std::uint64_t view_id, bool pane, const std::string& url);
void rebuild_inject_scripts(App& app);
// Rebuilds the bundles and replaces the document scripts of every open view
// with them, so the next load of any tab (a reload too) runs what is now in
// force: the installed userscripts, the site switches, the stored values.
void renew_page_scripts(App& app);
void record_rules_error(const std::string& text);
void publish_site_perms(App& app, const std::vector<storage::SiteRule>& rules);
// Loads the rules file (the built-in rules when it is missing or damaged),
// installs the process-wide rule set and hands it to the engine at once.
void install_rules_at_start(App& app);
// Hands the rules in force and the protection switch to the engine's request
// filter, which serves every open page at once (nothing when unchanged).
// Every swap of the rules and every change of the switch calls it.
void push_request_rules(App& app);
// Hands a web or file page its protection switches (internal pages get none).
void push_site_protection(App& app, std::uint64_t view_id);
}  // namespace lumra::app::protection
