#pragma once

// The browser's own context menu, drawn by the UI page: opened with the
// engine's hit test of a page, hidden when the window moves or loses focus.

#include "app/app.hpp"

namespace lumra::app::context_menu {

void hide_context_menu(App& app);
void open_context_menu_js(App& app, const ShowContextMenu& request);

}  // namespace lumra::app::context_menu
