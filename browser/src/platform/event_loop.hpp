#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/task_queue.hpp"

namespace lumra::platform {

using TimerId = std::uint64_t;

// The main thread's loop. Everything but `proxy().post` is main-thread only.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Blocks until `quit`; posted tasks and timers run inside, one at a time.
  virtual void run() = 0;
  // Ends `run` after the current callback returns; later posts fail.
  virtual void quit() = 0;
  // The handle for other threads (and for callbacks that must not re-enter).
  virtual LoopProxy proxy() = 0;

  // One-shot timer on the main thread; the id stays unique for the loop's life.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  // Cancelling a fired or unknown timer does nothing.
  virtual void cancel_timer(TimerId id) = 0;
};

}  // namespace lumra::platform
