#include "app/state/zoom_background.hpp"

#include "app/state/ui_push.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "settings/colors.hpp"

namespace lumra::app::state {

namespace {
platform::Rgba rgba(settings::Rgba c) { return {c.r, c.g, c.b, c.a}; }
bool shows_new_tab_page(const Tab& t) { return t.url.empty() || t.url == kNewTabPage; }
}  // namespace

void apply_window_background(App& app, BridgeState& bridge) {
  app.ai.ntp_cache.reset();
  bridge.push.particles_paused = false;
  const platform::Rgba page = rgba(settings::page_bg_color(app.store.settings).color);
  const platform::Rgba window = rgba(settings::window_bg_argb(app.store.settings));
  // Right panes keep the colour they were made with.
  for (Tab& t : app.tabs.list) {
    if (t.webview) t.webview->set_background(shows_new_tab_page(t) ? page : window);
  }
  if (app.window) app.window->set_background(page);
  // The new-tab page is built from the current look each time it loads.
  for (Tab& t : app.tabs.list) {
    if (t.webview && shows_new_tab_page(t)) t.webview->navigate(kNewTabPage);
  }
}

}  // namespace lumra::app::state
