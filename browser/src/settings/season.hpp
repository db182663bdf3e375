#pragma once

// The winter-decoration date window and the one-click seasonal presets of
// the new-tab decorations.

#include <string_view>

#include "settings/sanitize.hpp"
#include "settings/settings.hpp"

namespace lumra::settings {

// Whether the winter decorations show on `today` (month and day, local).
[[nodiscard]] bool winter_decor_active_on(const Settings& settings, MonthDay today);

// The same for the machine's local date now.
[[nodiscard]] bool winter_decor_active(const Settings& settings);

// Applies the preset named by `id` ("autumn", "sakura", "fireflies",
// "newyear", "blizzard", "quiet-snow"); false and nothing changed for any
// other id. Neither saves nor reports.
[[nodiscard]] bool apply_season_preset(Settings& settings, std::string_view id);

// The particle defaults every preset starts from.
void default_season_auto(Settings& settings);

// The winter window every winter preset sets.
void default_winter_dates(Settings& settings);

}  // namespace lumra::settings
