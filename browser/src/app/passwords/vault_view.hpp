#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

// The vault's members of the view model: state, the active site's count,
// and while a password panel is open the member "vault": the counts of all
// logins (weak, reused, breached) and the rows the panel shows, with
// strength, reuse and breach marks and the one password shown in the clear
// (no other password ever reaches the UI page). The password panel gets
// the first rows, by site and username, that hold its search `query`; the
// site menu the active site's logins. Without `with_entries` "vault" is
// left out: the page keeps the one it has.
void add_vault_view(App& app, nlohmann::json& vm, bool with_entries, std::string_view query);

// Changes whenever what "vault" shows changes.
[[nodiscard]] std::uint64_t vault_view_hash(App& app, std::string_view query);

}  // namespace lumra::app::passwords
