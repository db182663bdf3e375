/*
 * Switches the window's fullscreen for two owners, a page and the user, and keeps a separate flag
 * and remembered maximised state for each in the layout. A page takes the window only when neither
 * flag is set, which is how leaving knows whether there is anything to undo. The maximised state
 * has to be read before the switch and put back after it.
 */
#include "app/tabs/fullscreen.hpp"

#include "app/tabs/layout.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::tabs {
namespace {

constexpr const char* kExitFullscreen = "if (document.fullscreenElement) { try { document.exitFullscreen(); } catch (e) {} }";

void leave_window_fullscreen(Tabs& t) {
  LayoutState& l = t.state.layout;
  l.window_fullscreen = false;
  l.fullbar_open = false;
  t.host.window().set_fullscreen(false);
  if (l.fs_was_maximized) t.host.window().maximize();
}

}  // namespace

void page_fullscreen_changed(Tabs& t, bool on) {
  const Tab* active = active_tab(t.state);
  if (!active) return;
  LayoutState& l = t.state.layout;
  if (on) {
    // A repeated report changes nothing; likewise, below, an "off" counts only from the tab that
    // holds fullscreen.
    if (l.page_fullscreen_tab == active->id) return;
    l.page_fullscreen_tab = active->id;
    relayout(t);
    enter_page_fullscreen(t);
  } else {
    if (l.page_fullscreen_tab != active->id) return;
    l.page_fullscreen_tab.reset();
    relayout(t);
    leave_page_fullscreen(t);
    // The engine restores its window by itself when a page leaves element
    // fullscreen; a window fullscreen the user chose must stay.
    if (l.window_fullscreen) t.host.window().set_fullscreen(true);
  }
  t.host.push();
}

void enter_page_fullscreen(Tabs& t) {
  LayoutState& l = t.state.layout;
  // Returning here leaves page_fs_window false, so the matching leave_page_fullscreen does nothing
  // and the user's own fullscreen stays.
  if (l.page_fs_window || l.window_fullscreen) return;
  l.page_fs_was_maximized = t.host.window().maximized();
  l.page_fs_window = true;
  t.host.window().set_fullscreen(true);
}

void leave_page_fullscreen(Tabs& t) {
  LayoutState& l = t.state.layout;
  if (!l.page_fs_window) return;
  l.page_fs_window = false;
  t.host.window().set_fullscreen(false);
  if (l.page_fs_was_maximized) t.host.window().maximize();
  l.page_fs_was_maximized = false;
}

void end_page_fullscreen_of(Tabs& t, std::uint64_t id, bool ask_page) {
  LayoutState& l = t.state.layout;
  // No holder at all also compares unequal to an id and ends here.
  if (l.page_fullscreen_tab != id) return;
  if (Tab* tab = find_tab(t.state, id); ask_page && tab && tab->webview)
    tab->webview->run_script(kExitFullscreen, platform::ScriptWorld::page);
  l.page_fullscreen_tab.reset();
  leave_page_fullscreen(t);
}

// A page's fullscreen is dealt with first; if the user's is on too, one press leaves both.
void toggle_fullscreen(Tabs& t) {
  LayoutState& l = t.state.layout;
  if (l.page_fullscreen_tab) {
    end_page_fullscreen_of(t, *l.page_fullscreen_tab, true);
    if (l.window_fullscreen) leave_window_fullscreen(t);
    t.host.status_text() = "Полный экран видео закрыт";
  } else if (l.window_fullscreen) {
    leave_window_fullscreen(t);
    t.host.status_text() = "Обычный режим окна";
  } else {
    l.fs_was_maximized = t.host.window().maximized();
    l.window_fullscreen = true;
    l.fullbar_open = true;
    t.host.window().set_fullscreen(true);
    t.host.status_text() = "Полный экран · F11 — выйти";
  }
  // Needed in all three cases, as the helpers above change state and window but do not lay out.
  relayout(t);
  t.host.push();
}

}  // namespace lumra::app::tabs
