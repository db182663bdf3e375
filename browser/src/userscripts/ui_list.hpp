#pragma once

// The installed list as the UI page's extensions panel shows it, and the
// name orders used for userscript rows.

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/store.hpp"

namespace lumra::userscripts {

// Full Unicode lower case, then UTF-8 bytes; a prefix sorts first.
[[nodiscard]] bool lowercase_less(std::string_view a, std::string_view b);
[[nodiscard]] bool cmp_scripts_by_name(const nlohmann::json& a, const nlohmann::json& b);
[[nodiscard]] bool cmp_scripts_enabled_then_name(const nlohmann::json& a, const nlohmann::json& b);

// The number after "greasyfork:" (a leading "+" allowed), else none.
[[nodiscard]] std::optional<std::uint64_t> catalog_id_of(std::string_view source);
[[nodiscard]] nlohmann::json installed_item(const InstalledScript& script);
// The scripts that run on a page, enabled first, then by name; none for an
// address that is not http, https or file. Items carry no "menu" member.
[[nodiscard]] std::vector<nlohmann::json> site_script_items(const std::vector<InstalledScript>& list,
                                                            std::string_view url);
// {count, items}, the items by name, equal names in list order.
[[nodiscard]] nlohmann::json installed_list_document(const std::vector<InstalledScript>& list);

}  // namespace lumra::userscripts
