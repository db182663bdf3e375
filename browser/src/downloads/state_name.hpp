#pragma once

#include <string_view>

#include "downloads/engine.hpp"

namespace lumra::downloads {

// The state name of an engine state: "completed", "canceled" (stopped by the
// user), "paused", "interrupted" (any other stop) or "progress".
[[nodiscard]] std::string_view download_state_name(EngineState state, InterruptReason reason);

}  // namespace lumra::downloads
