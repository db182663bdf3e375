#pragma once

// The page-message road: every tab's message callback puts its PageIpc
// events on one channel, and a single thread re-posts them to the loop in
// the order they were put there.

#include <thread>

#include "app/events/app_event.hpp"
#include "app/events/channel.hpp"
#include "app/events/event_queue.hpp"

namespace lumra::app {

// Thread body: re-posts every event; an event the loop refuses (it has
// ended) is dropped. Returns when every sender is gone.
void forward_ready_events(Receiver<AppEvent> receiver, EventProxy proxy);

// Starts forward_ready_events on its own thread at the highest priority an
// ordinary process may take.
[[nodiscard]] std::thread start_page_forwarder(Receiver<AppEvent> receiver, EventProxy proxy);

}  // namespace lumra::app
