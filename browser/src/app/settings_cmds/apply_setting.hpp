#pragma once

// One setting changed by the UI page ("set"): the value read by the key's
// rule, stored, the key's own steps, then saved and pushed. An unknown key
// (exact, case-sensitive match) changes nothing, saves nothing and pushes
// nothing.

#include <string_view>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

// `value_json` is the command's value as JSON text ("null" when missing;
// text that is not JSON counts as null). Returns whether the key was known.
bool apply_setting(SettingsHost& host, std::string_view key, std::string_view value_json);

}  // namespace lumra::app::settings_cmds
