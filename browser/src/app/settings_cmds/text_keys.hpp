#pragma once

// The "set" keys whose members are texts: choices, colours, dates,
// addresses and the keys with effects beyond their member.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

// Returns false for a key that names no text row.
bool apply_text_key(SettingsHost& host, std::string_view key, const nlohmann::json& value);

}  // namespace lumra::app::settings_cmds
