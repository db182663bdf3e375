#pragma once

// The "set" keys that name settings members: each reads its value by its
// rule, stores it and runs its own extra steps.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

// Extra steps of a row, run in this order: relayout, window colours, push.
enum Steps : unsigned { kNoSteps = 0, kRelayout = 1, kColours = 2, kPush = 4 };
void run_steps(SettingsHost& host, unsigned steps);

// Returns false for a key that names no member row.
bool apply_member_key(SettingsHost& host, std::string_view key, const nlohmann::json& value);

}  // namespace lumra::app::settings_cmds
