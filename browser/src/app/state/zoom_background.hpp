#pragma once

// Bringing every new-tab page and background in line with the current look.
// (A tab's zoom is kept on its record by the tabs module.)

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"

namespace lumra::app::state {

// Drops the cached new-tab page, gives every tab's view and the window the
// current look's colours and reloads every new-tab tab, which starts
// unpaused. Does not push; its callers do.
void apply_window_background(App& app, BridgeState& bridge);

}  // namespace lumra::app::state
