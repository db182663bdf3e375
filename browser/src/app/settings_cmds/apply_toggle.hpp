#pragma once

// The settings panels' switches ("toggle"): the named switch flipped, its
// own effects, then permission bits, save, colours or layout, and a push. A
// name that is not a switch (exact, case-sensitive) changes nothing.

#include <optional>
#include <string_view>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

// The value the switch takes when flipped now; nothing for an unknown name.
// `particles` counts as on while particles or snow is on.
[[nodiscard]] std::optional<bool> toggled_value(const settings::Settings& settings, std::string_view name);

// Stores `on` in the switch's member and runs the toggle's steps. Returns
// whether the name was a switch.
bool apply_toggle(SettingsHost& host, std::string_view name, bool on);

// The "toggle" command: toggled_value, then apply_toggle.
bool toggle_setting(SettingsHost& host, std::string_view name);

}  // namespace lumra::app::settings_cmds
