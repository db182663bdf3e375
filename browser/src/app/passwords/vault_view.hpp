#pragma once

#include <nlohmann/json.hpp>

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

// The vault's members of the view model: state, the active site's count,
// the entries with strength, reuse and breach marks, and the one password
// shown in the clear (no other password ever reaches the UI page).
void add_vault_view(App& app, nlohmann::json& vm);

}  // namespace lumra::app::passwords
