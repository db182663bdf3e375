#pragma once

// Events of the main window. Resizes keep the layout and the minimised
// state in step with the window, a loss of focus closes transient UI, and a
// close request starts the orderly exit (after a confirmation when needed).

#include "app/app.hpp"
#include "app/events/loop_handler.hpp"

namespace lumra::app {

void on_window_resized(App& app);
void on_window_close_requested(App& app, LoopControl& loop);
void on_window_focus_lost(App& app);
void on_window_scale_changed(App& app);
// GTK reports the iconified state itself; the browser follows it.
void on_window_minimized_changed(App& app, bool minimized);

// Whether closing must ask first: `close_warn` on and more than one tab, or
// a download running, paused or blocked.
[[nodiscard]] bool close_needs_confirmation(const App& app);

}  // namespace lumra::app
