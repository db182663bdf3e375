/*
 * Runs posted tasks and timers against a clock that moves only when this code assigns it. Posts
 * land in a shared queue whose callback raises a signal, and timers wait in a map ordered by due
 * time. run and advance empty the queue before they fire the next timer, while run_until waits in
 * real time and leaves the timers alone.
 */
#include "platform/fake/fake_loop.hpp"

namespace lumra::platform::fake {

FakeLoop::FakeLoop() : signal_(std::make_shared<Signal>()) {
  queue_ = std::make_shared<TaskQueue>([signal = signal_] {
    std::lock_guard lock(signal->mutex);
    signal->raised = true;
    signal->cv.notify_all();
  });
}

FakeLoop::~FakeLoop() { queue_->close(); }

void FakeLoop::run() {
  while (!quit_) {
    if (run_pending() > 0) continue;
    if (timers_.empty()) return;
    now_ = std::max(now_, timers_.begin()->first);
    fire_next_due();
  }
  queue_->close();
}

void FakeLoop::quit() { quit_ = true; }

LoopProxy FakeLoop::proxy() { return LoopProxy(queue_); }

TimerId FakeLoop::start_timer(std::chrono::milliseconds delay, std::function<void()> fire) {
  TimerId id = next_timer_++;
  // A negative delay counts as 0. Timers due at the same moment fire in the order they were
  // started, since a multimap keeps insertion order among equal keys.
  timers_.emplace(now_ + std::max(delay, std::chrono::milliseconds{0}), Timer{id, std::move(fire)});
  return id;
}

void FakeLoop::cancel_timer(TimerId id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.second.id == id; });
}

std::size_t FakeLoop::run_pending() {
  std::size_t total = 0;
  while (std::size_t ran = queue_->drain()) total += ran;
  return total;
}

bool FakeLoop::fire_next_due() {
  if (timers_.empty() || timers_.begin()->first > now_) return false;
  // Taken out and erased before the call, so the callback can start or cancel timers freely.
  auto fire = std::move(timers_.begin()->second.fire);
  timers_.erase(timers_.begin());
  fire();
  run_pending();
  return true;
}

void FakeLoop::advance(std::chrono::milliseconds by) {
  auto target = now_ + by;
  run_pending();
  while (!timers_.empty() && timers_.begin()->first <= target) {
    now_ = std::max(now_, timers_.begin()->first);
    fire_next_due();
  }
  now_ = target;
}

bool FakeLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    {
      std::lock_guard lock(signal_->mutex);
      // Lowered before the drain: a post that arrives during run_pending or done raises it again,
      // and the wait below returns at once.
      signal_->raised = false;
    }
    run_pending();
    if (done()) return true;
    std::unique_lock lock(signal_->mutex);
    if (!signal_->cv.wait_until(lock, deadline, [this] { return signal_->raised; })) return false;
  }
}

}  // namespace lumra::platform::fake
