#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/event_loop.hpp"

namespace lumra::platform::fake {

// A loop on a virtual clock. Posted tasks run when the test drains them (or
// inside `run`); timers fire only when the test moves the clock.
class FakeLoop final : public EventLoop {
 public:
  FakeLoop();
  ~FakeLoop() override;

  // Runs posted tasks and due timers until `quit`; when nothing is left to do
  // it moves the clock to the next timer, and returns when there is none
  // (a test never hangs on a loop that ran dry).
  void run() override;
  void quit() override;
  LoopProxy proxy() override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void cancel_timer(TimerId id) override;

  // Runs the posted tasks (also those they post) until none is left.
  std::size_t run_pending();
  // Moves the clock forward, firing due timers in time order and running
  // posted tasks after each.
  void advance(std::chrono::milliseconds by);
  // Waits for posts from other threads until `done` holds or `limit` passes.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

  std::chrono::milliseconds now() const { return now_; }
  std::size_t pending_timers() const { return timers_.size(); }
  bool quit_called() const { return quit_; }

 private:
  struct Timer {
    TimerId id;
    std::function<void()> fire;
  };
  bool fire_next_due();

  // Raised by posts from any thread, so `run_until` can sleep until one comes.
  struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool raised = false;
  };

  std::shared_ptr<Signal> signal_;
  std::shared_ptr<TaskQueue> queue_;
  std::multimap<std::chrono::milliseconds, Timer> timers_;
  std::chrono::milliseconds now_{0};
  TimerId next_timer_ = 1;
  bool quit_ = false;
};

}  // namespace lumra::platform::fake
