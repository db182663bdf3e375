#pragma once

// The view-model members that copy one Settings member unchanged.

#include <nlohmann/json_fwd.hpp>

#include "settings/settings.hpp"

namespace lumra::app::state {

// Inserts every mirrored member into `view`.
void write_settings_mirrors(const settings::Settings& s, nlohmann::json& view);

}  // namespace lumra::app::state
