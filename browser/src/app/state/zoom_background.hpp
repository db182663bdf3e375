#pragma once

// Zoom of the active tab, and bringing every new-tab page and background in
// line with the current look.

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"

namespace lumra::app::state {

inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 5.0;

// delta 0 resets to 100 %; otherwise adds it within 0.25..5.0. Pushes, also
// without an active tab.
void zoom_active_tab(App& app, BridgeState& bridge, double delta);

// The zoom a tab's view has (1.0 unless it was changed).
[[nodiscard]] double tab_zoom(const BridgeState& bridge, std::uint64_t view_id);

// Drops the cached new-tab page, gives every tab's view and the window the
// current look's colours and reloads every new-tab tab, which starts
// unpaused. Does not push; its callers do.
void apply_window_background(App& app, BridgeState& bridge);

}  // namespace lumra::app::state
