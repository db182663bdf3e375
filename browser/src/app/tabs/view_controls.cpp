/*
 * Changes a setting on the tab record and applies it to the live web view. Zoom is stored even
 * while the tab sleeps; mute needs a live view.
 */
#include "app/tabs/view_controls.hpp"

#include <algorithm>

#include "app/tabs/tab_list.hpp"

namespace lumra::app::tabs {

void zoom_active_tab(Tabs& t, double delta) {
  if (Tab* tab = active_tab(t.state)) {
    // The lower bound first: a factor already above the top still comes down.
    tab->zoom = delta == 0 ? 1.0 : std::min(std::max(tab->zoom + delta, kZoomMin), kZoomMax);
    if (tab->webview) tab->webview->set_zoom(tab->zoom);
  }
  t.host.push();
}

void toggle_tab_mute(Tabs& t, std::uint64_t id) {
  Tab* tab = find_tab(t.state, id);
  // An id that is gone ends here, without a push.
  if (!tab) return;
  if (!tab->webview) {
    t.host.status_text() = "Вкладка спит. Открой её и повтори.";
  } else {
    tab->muted = !tab->muted;
    tab->webview->set_muted(tab->muted);
    t.host.status_text() = tab->muted ? "Звук вкладки выключен." : "Звук вкладки включён.";
  }
  t.host.push();
}

}  // namespace lumra::app::tabs
