#include "app/state/zoom_background.hpp"

#include <algorithm>

#include "app/state/ui_push.hpp"
#include "app/tabs_seams.hpp"

namespace lumra::app::state {

double tab_zoom(const BridgeState& bridge, std::uint64_t view_id) {
  auto it = bridge.reports.find(view_id);
  return it == bridge.reports.end() ? 1.0 : it->second.zoom;
}

void zoom_active_tab(App& app, BridgeState& bridge, double delta) {
  if (app.tabs.active < app.tabs.list.size()) {
    Tab& tab = app.tabs.list[app.tabs.active];
    double& zoom = bridge.reports[tab.id].zoom;
    zoom = delta == 0 ? 1.0 : std::min(std::max(zoom + delta, kZoomMin), kZoomMax);
    if (tab.webview) tab.webview->set_zoom(zoom);
  }
  sync_chrome_ui(app, bridge);
}

void apply_window_background(App& app, BridgeState& bridge) {
  app.ai.ntp_cache.reset();
  bridge.push.particles_paused = false;
  // Views take their background colour when they are made (the platform
  // layer has no call to change it later); the new-tab page is built from
  // the current look each time it loads, so reloading it is what shows it.
  for (Tab& t : app.tabs.list) {
    if (!t.webview || !(t.url.empty() || t.url == kNewTabPage)) continue;
    t.webview->navigate(kNewTabPage);
  }
}

}  // namespace lumra::app::state
