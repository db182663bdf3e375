#pragma once

// Effects of settings that belong to features not built yet. Each feature
// replaces its body; the settings change itself is already stored and saved.

#include "app/app.hpp"

namespace lumra::app::settings_cmds::later {

// A check of the ad-blocking rules source, which reports through its own
// status text.
void start_rules_check(App& app);

}  // namespace lumra::app::settings_cmds::later
