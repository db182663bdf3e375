/*
 * Keeps the platform window and the App's record of its state in step: the saved mode is applied
 * to the window, and minimising, restoring and maximising are copied back. Changes end in a new
 * layout or a UI sync, except minimising, which just hides the pages.
 */
#include "app/window/window_modes.hpp"

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/binding/tab_ops.hpp"

namespace lumra::app::window {

void apply_window_mode(App& app) {
  const std::string& mode = app.store.settings.window_mode;
  tabs::LayoutState& l = app.tabs.layout;
  if (mode == "fullscreen") {
    // The full bars stay hidden: only F11 reveals them on entering.
    if (!l.window_fullscreen) {
      // Read before entering fullscreen, while the window still reports its earlier state.
      l.fs_was_maximized = app.window->maximized();
      l.window_fullscreen = true;
      app.window->set_fullscreen(true);
    }
  } else {
    // Fullscreen is left first; a mode other than "maximized" then restores the window.
    if (l.window_fullscreen) {
      l.window_fullscreen = false;
      app.window->set_fullscreen(false);
    }
    if (mode == "maximized") {
      app.window->maximize();
      app.win.maximized = true;
    } else {
      app.window->restore();
      app.win.maximized = false;
    }
  }
  tabs::relayout(app);
}

void on_window_minimized(App& app, bool minimized) {
  // A resize and the window's own report can both announce one change; the repeat ends here.
  if (minimized == app.win.minimized) return;
  app.win.minimized = minimized;
  app.win.minimize_done = false;
  app.win.minimize_probed = false;
  if (minimized) {
    app.win.minimized_at = app.now();
    for (Tab& tab : app.tabs.list)
      if (tab.webview) tab.webview->set_visible(false);
    return;
  }
  app.win.minimized_at.reset();
  // False for an empty tab list, so nothing is indexed.
  if (app.tabs.active < app.tabs.list.size()) {
    Tab& tab = app.tabs.list[app.tabs.active];
    if (tab.webview) {
      tab.webview->set_visible(true);
      (void)tab.webview->resume();
    }
  }
  tabs::relayout(app);
}

void sync_maximized_flag(App& app) {
  // The caption's maximise button shows the window's real state.
  if (app.win.maximized == app.window->maximized()) return;
  app.win.maximized = app.window->maximized();
  chrome::sync_chrome_ui(app);
}

void show_close_dialog(App& app) {
  app.ui.open_panel = "close";
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

}  // namespace lumra::app::window
