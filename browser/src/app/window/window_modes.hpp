#pragma once

// The window's modes over the App: the stored mode applied (normal,
// maximised, fullscreen), minimising and restoring, and the close question.

#include "app/app.hpp"

namespace lumra::app::window {

void apply_window_mode(App& app);
// Hides every tab's page while minimised; restoring shows the active one.
void on_window_minimized(App& app, bool minimized);
void sync_maximized_flag(App& app);
void show_close_dialog(App& app);

}  // namespace lumra::app::window
