#pragma once

// The hand-over of the running program as one process-wide piece. The entry
// starts the listener as soon as the process holds its profile's lock; the
// start-up binds the loop and the main window once they exist. Until then,
// and after the window is gone, a second start is answered "no window" and
// its address is not taken.

#include <expected>
#include <string>

#include "app/events/event_queue.hpp"
#include "main/instance/handoff_listener.hpp"
#include "platform/event_loop.hpp"
#include "platform/window.hpp"

namespace lumra::instance {

// Starts the listener on process_instance_lock() for the rest of the
// process. Does nothing for a process without the lock, or when called
// again.
[[nodiscard]] std::expected<void, std::string> start_process_handoff(AddressFilter accept, LogSink log);

// `events` receives OpenUrl; `main_thread` runs the window's present().
// Called on the main thread once the window exists.
void bind_handoff_target(app::EventProxy events, platform::LoopProxy main_thread, platform::Window* window);

// Called on the main thread before the window is destroyed.
void unbind_handoff_window();

}  // namespace lumra::instance
