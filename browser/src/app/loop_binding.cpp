#include "app/loop_binding.hpp"

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/housekeeping.hpp"
#include "app/hub.hpp"
#include "app/net/tor_start.hpp"
#include "app/passwords/vault_saving.hpp"
#include "app/profile/profile_store.hpp"
#include "app/shortcuts/shortcuts.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/window_events.hpp"
#include "platform/view_extras/page_dialogs.hpp"

namespace lumra::app {

void AppLoopHandler::handle_app_event(AppEvent event, LoopControl& /*loop*/) {
  app::handle_app_event(app_, std::move(event));
}

void AppLoopHandler::housekeeping(LoopControl& /*loop*/) { housekeeping_pass(app_); }

void AppLoopHandler::relayout() { tabs::relayout(app_); }

void AppLoopHandler::close_all_webviews() { tabs::close_all_webviews(app_); }

// Tor first: a private session keeps Tor's data in the guest folder. The
// run marker goes only once the vault's last save is on the disk.
void AppLoopHandler::finish_profile_run() {
  net::end_tor(app_);
  passwords::wait_for_vault_save(app_);
  profile_store::finish_profile_run();
}

// Retired web views wait for their destruction the same way.
bool AppLoopHandler::hides_pending() const {
  return !app_.tabs.layout.deferred_hide.empty() || !app_.tabs.retired_webviews.empty();
}

void connect_window_events(App& app, AppLoop& loop) {
  App* a = &app;
  AppLoop* l = &loop;
  auto& ev = app.window->events;
  ev.on_resized = [a, l] { l->deliver([a](LoopControl&) { on_window_resized(*a); }); };
  ev.on_close_requested = [a, l] { l->deliver([a](LoopControl& c) { on_window_close_requested(*a, c); }); };
  ev.on_focus_lost = [a, l] { l->deliver([a](LoopControl&) { on_window_focus_lost(*a); }); };
  ev.on_scale_changed = [a, l] { l->deliver([a](LoopControl&) { on_window_scale_changed(*a); }); };
  // Taken and run before the page sees the key: the keys typed right after
  // one that moves the focus (Ctrl+L, Ctrl+T) then go where it moved.
  ev.on_page_key = [a, l](const std::string& combo) {
    if (!shortcuts::taken_from_pages(combo)) return false;
    l->deliver([a, combo](LoopControl&) { shortcuts::run_shortcut(*a, combo); });
    return true;
  };
  ev.on_minimized_changed = [a, l](bool minimized) {
    l->deliver([a, minimized](LoopControl&) { on_window_minimized_changed(*a, minimized); });
  };
  // A page asked the user something, or its question ended: the UI page
  // draws the active tab's question from the view model.
  platform::page_dialogs().set_listener([a, l] { l->deliver([a](LoopControl&) { chrome::sync_chrome_ui(*a); }); });
}

}  // namespace lumra::app
