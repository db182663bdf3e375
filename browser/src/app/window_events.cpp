/*
 * Translates main-window events into changes of App and leaves the minimise and maximise work to
 * window_modes. Closing either raises a dialog or begins the exit, never both.
 */
#include "app/window_events.hpp"

#include <algorithm>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/context_menu/context_menu.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/window/window_modes.hpp"

namespace lumra::app {

void on_window_resized(App& app) {
  const platform::Size size = app.window->client_size();
  // A window without client area counts as minimised, and no layout is made for it.
  if (size.w == 0 || size.h == 0 || app.window->minimized()) {
    window::on_window_minimized(app, true);
    return;
  }
  // Changes nothing unless the window was minimised until now.
  window::on_window_minimized(app, false);
  if (app.ui.context_menu_shown) context_menu::hide_context_menu(app);
  tabs::relayout(app);
  window::sync_maximized_flag(app);
}

bool close_needs_confirmation(const App& app) {
  // With the warning off, neither tabs nor downloads matter. With it on, a single tab and one
  // paused download still ask.
  if (!app.store.settings.close_warn) return false;
  if (app.tabs.list.size() > 1) return true;
  return std::any_of(app.downloads.list.begin(), app.downloads.list.end(), [](const DlEntry& d) {
    return d.state == "progress" || d.state == "paused" || d.state == "blocked";
  });
}

void on_window_close_requested(App& app, LoopControl& loop) {
  if (close_needs_confirmation(app)) {
    // The exit is not begun here, so the window stays open with the question.
    window::show_close_dialog(app);
    return;
  }
  (void)loop.begin_exit();
}

void on_window_focus_lost(App& app) {
  // The "recovered" panel stays open when focus goes.
  if (app.ui.open_panel && *app.ui.open_panel != "recovered") {
    app.ui.open_panel.reset();
    tabs::relayout(app);
    chrome::sync_chrome_ui(app);
  }
  // In window fullscreen the full bars fold back to the strip.
  if (app.tabs.layout.fullbar_open) {
    app.tabs.layout.fullbar_open = false;
    app.tabs.layout.overlay_mode = 255;
    tabs::relayout(app);
  }
}

void on_window_scale_changed(App& app) { tabs::relayout(app); }

void on_window_minimized_changed(App& app, bool minimized) {
  window::on_window_minimized(app, minimized);
  if (!minimized) {
    if (app.ui.context_menu_shown) context_menu::hide_context_menu(app);
    window::sync_maximized_flag(app);
  }
}

}  // namespace lumra::app
