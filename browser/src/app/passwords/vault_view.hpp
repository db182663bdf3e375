#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

// The vault's members of the view model: state, the active site's count,
// the entries with strength, reuse and breach marks, and the one password
// shown in the clear (no other password ever reaches the UI page).
// Without `with_entries` the member "vault" is left out: the page keeps
// the one it has (tens of thousands of logins cost seconds a push).
void add_vault_view(App& app, nlohmann::json& vm, bool with_entries = true);

// Changes whenever what "vault" shows changes.
[[nodiscard]] std::uint64_t vault_view_hash(App& app);

}  // namespace lumra::app::passwords
