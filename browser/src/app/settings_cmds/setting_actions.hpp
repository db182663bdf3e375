#pragma once

// The "set" keys that are actions rather than members: decoration and
// particle resets, seasonal presets, the Memory Saver lists and statistics.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

// Returns false for a key that names no action.
bool apply_setting_action(SettingsHost& host, std::string_view key, const nlohmann::json& value);

}  // namespace lumra::app::settings_cmds
