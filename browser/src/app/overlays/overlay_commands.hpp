#pragma once

// The UI page's overlay and strip commands: where its popups are (the
// layout keeps them visible over the page), the tab menu, the bars in window
// fullscreen, the download notice strip and the page zoom. Each record they
// write is the layout's own (tabs::LayoutState) or the tab's (its zoom).

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app {

// True for "suggest", "panelRect", "tabCard", "domOverlay", "tabMenu",
// "tabMenuClose", "fullbar", "downloadBubbleClose" and "zoom", which it
// carries out; false (nothing done) for every other command.
[[nodiscard]] bool run_overlay_command(App& app, const chrome::ChromeCommand& c);

// A side panel opening closes the tab menu and the download notice strip.
void close_strip_menus(App& app);

}  // namespace lumra::app
