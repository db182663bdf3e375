#pragma once

// Window layout: the UI page's web view covers the client area; the active
// tab's page lies above it below the bars, or, while a popup of the UI page
// is open, the UI page is raised and clipped to the bars plus the popup.

#include <array>
#include <utility>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

inline constexpr double kDividerWidth = 7;

// Tab strip, toolbar and bookmarks bar heights (logical pixels).
[[nodiscard]] std::array<double, 3> chrome_metrics(const settings::Settings& settings);
[[nodiscard]] double chrome_height(const settings::Settings& settings);

// The client area in logical pixels; the monitor's in window fullscreen.
[[nodiscard]] platform::Size client_rect_logical(Tabs& t);

// The page's and the right pane's rectangles of the active tab's split.
[[nodiscard]] std::pair<platform::Rect, platform::Rect> split_geometry(Tabs& t, bool flipped, double ratio);

// Bounds of a new or woken web view before its first relayout.
[[nodiscard]] platform::Rect new_view_bounds(Tabs& t);

// Recomputes and applies the whole window after any change.
void relayout(Tabs& t);

// A UI view made after the tabs (at start the first tab's comes first):
// forgets what the layout did while there was none (its bounds, its clip,
// raising it over a popup, the keyboard), so the next relayout does it on
// the new view and puts the active page back above it.
void forget_ui_view_layout(LayoutState& l);

// The loop's pass: hides pages queued 250 ms or more ago, and lets the
// active tab settle 800 ms after its activation once it stopped loading.
void layout_housekeeping(Tabs& t);

// Hides a page's web view and lowers its memory use.
void hide_page(platform::WebView& view);

}  // namespace lumra::app::tabs
