#pragma once

// Takes posted events off the loop's queue and steps them through the
// driver, one at a time, on the main thread. The platform adapter calls
// drain() when the queue's wake-up arrives.

#include <cstddef>
#include <memory>

#include "app/events/event_queue.hpp"
#include "app/events/loop_driver.hpp"

namespace lumra::app {

// Events taken per wake-up before the platform gets a turn (redraws, input,
// timers); the rest wait for the next wake-up, which drain() asks for.
inline constexpr std::size_t kDrainBatch = 64;

class LoopPump {
 public:
  LoopPump(LoopDriver& driver, std::shared_ptr<EventQueue> queue)
      : driver_(driver), queue_(std::move(queue)) {}

  // Steps queued events in order. A call made while an event is being
  // handled (a nested platform loop inside a handler) does nothing: events
  // are never handled inside another handler. When the driver chooses to
  // exit, the queue is closed and later posts fail.
  LoopFlow drain();

 private:
  LoopDriver& driver_;
  std::shared_ptr<EventQueue> queue_;
  bool draining_ = false;
};

}  // namespace lumra::app
