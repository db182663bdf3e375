#pragma once

// Per-tab view settings the user changes: the zoom factor and the sound.
// Both live on the tab record, so a relayout, a tab switch or waking a
// sleeping tab applies them again to its web view.

#include <cstdint>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 5.0;

// delta 0 resets to 100 %; any other value changes the active tab's zoom by
// that step within 0.25..5.0. Pushes, also without an active tab.
void zoom_active_tab(Tabs& t, double delta);

// Switches the tab's sound; a sleeping tab is left as it is and says so.
void toggle_tab_mute(Tabs& t, std::uint64_t id);

}  // namespace lumra::app::tabs
