#pragma once

// The browser's event loop on top of the platform loop: posted AppEvents
// are drained on the main thread through the driver, a one-shot timer is
// re-armed after every event for the next wake-up, window events enter the
// same guarded step, and the run ends in order.
//
// Order of use in the start-up: construct (producers may take proxy() at
// once; their events wait in the queue), build the App, wire the window's
// events to deliver(), then run(handler) for the rest of the process.

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/events/event_queue.hpp"
#include "app/events/loop_driver.hpp"
#include "app/events/loop_pump.hpp"
#include "platform/event_loop.hpp"

namespace lumra::app {

class AppLoop {
 public:
  AppLoop(platform::EventLoop& loop, std::shared_ptr<LoopShared> shared, LoopOptions options);
  ~AppLoop();
  AppLoop(const AppLoop&) = delete;
  AppLoop& operator=(const AppLoop&) = delete;

  // The handle every producer keeps (worker threads, web-view callbacks,
  // the hand-over listener, the page-message forwarder).
  [[nodiscard]] EventProxy proxy() const { return EventProxy(queue_); }

  // A window event of the main window: `handle` runs as one loop step, under
  // the fault guard. One that comes before run() waits for the loop's start;
  // one that comes while a handler spins a nested platform loop (a modal
  // dialog) waits until that handler has returned, like posted events do.
  // After the exit it is dropped.
  void deliver(const std::function<void(LoopControl&)>& handle);

  // Runs the platform loop with `handler` until the run ends, then the
  // loop-end step (watchdog stopped, run-end clean-up repeated). Returns the
  // process exit code, 0.
  int run(LoopHandler& handler);

 private:
  void on_wake();
  void on_timer();
  // Runs one step unless another is under way; then applies its answer.
  template <class F>
  bool step(F&& body);
  // What arrived during a nested platform loop, once the step has ended.
  void catch_up();
  void apply(const LoopFlow& flow);

  platform::EventLoop& loop_;
  std::shared_ptr<LoopShared> shared_;
  LoopOptions options_;
  std::shared_ptr<EventQueue> queue_;
  std::shared_ptr<bool> alive_;  // posted tasks check it before touching this
  std::optional<LoopDriver> driver_;
  std::optional<LoopPump> pump_;
  std::optional<platform::TimerId> timer_;
  bool stepping_ = false;
  bool missed_wake_ = false;
  std::deque<std::function<void(LoopControl&)>> deferred_;
};

}  // namespace lumra::app
