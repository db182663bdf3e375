#include "main/instance/handoff_bridge.hpp"

#include <utility>

namespace lumra::instance {

HandoffHandlers handoff_handlers(app::EventProxy events, platform::LoopProxy main_thread,
                                 std::shared_ptr<MainWindowSlot> window) {
  HandoffHandlers handlers;
  handlers.present_window = [main_thread = std::move(main_thread), window] {
    if (!window->get()) return false;
    // The window may go between this test and the task; the task looks again.
    return main_thread.post([window] {
      if (platform::Window* shown = window->get()) shown->present();
    });
  };
  handlers.open_address = [events = std::move(events)](std::string url) {
    // An ended loop refuses the event; the address is then dropped.
    (void)app::send_app_event(events, app::OpenUrl{std::move(url)});
  };
  return handlers;
}

}  // namespace lumra::instance
