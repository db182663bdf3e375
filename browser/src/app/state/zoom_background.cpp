#include "app/state/zoom_background.hpp"

#include "app/state/ui_push.hpp"
#include "app/tabs_seams.hpp"

namespace lumra::app::state {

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
