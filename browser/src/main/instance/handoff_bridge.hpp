#pragma once

// Connects the hand-over listener to the running program: an accepted
// address becomes the AppEvent OpenUrl, and the main window is raised on the
// main thread. The listener thread itself touches neither the App nor the
// window.

#include <atomic>
#include <memory>

#include "app/events/event_queue.hpp"
#include "main/instance/handoff_listener.hpp"
#include "platform/event_loop.hpp"
#include "platform/window.hpp"

namespace lumra::instance {

// The main window as other threads may know it: set once it is built,
// cleared before it is destroyed (both on the main thread).
class MainWindowSlot {
 public:
  void set(platform::Window* window) { window_.store(window); }
  void clear() { window_.store(nullptr); }
  [[nodiscard]] platform::Window* get() const { return window_.load(); }

 private:
  std::atomic<platform::Window*> window_{nullptr};
};

// `events` receives OpenUrl; `main_thread` runs the window's present().
[[nodiscard]] HandoffHandlers handoff_handlers(app::EventProxy events, platform::LoopProxy main_thread,
                                               std::shared_ptr<MainWindowSlot> window);

}  // namespace lumra::instance
