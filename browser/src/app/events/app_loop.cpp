#include "app/events/app_loop.hpp"

#include <chrono>
#include <utility>

namespace lumra::app {

AppLoop::AppLoop(platform::EventLoop& loop, std::shared_ptr<LoopShared> shared, LoopOptions options)
    : loop_(loop), shared_(std::move(shared)), options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
  if (!options_.clock) options_.clock = &base::system_clock();
  // The wake-up runs on any thread and touches nothing of this object; the
  // drain it posts runs on the main thread and checks that we still exist.
  std::weak_ptr<bool> alive = alive_;
  queue_ = std::make_shared<EventQueue>([proxy = loop_.proxy(), alive, self = this] {
    (void)proxy.post([alive, self] {
      if (alive.lock()) self->on_wake();
    });
  });
}

AppLoop::~AppLoop() {
  queue_->close();
  if (timer_) loop_.cancel_timer(*timer_);
}

void AppLoop::deliver(const std::function<void(LoopControl&)>& handle) {
  if (queue_->closed()) return;
  if (!driver_ || stepping_) {
    deferred_.push_back(handle);
    return;
  }
  (void)step([&] { return driver_->on_shell_event(handle); });
  catch_up();
}

int AppLoop::run(LoopHandler& handler) {
  driver_.emplace(handler, shared_, options_);
  pump_.emplace(*driver_, queue_);
  // Events posted before the loop started are waiting; so is their wake-up,
  // unless the queue was empty. Drain once either way, then arm the timer.
  on_wake();
  loop_.run();
  if (timer_) loop_.cancel_timer(*timer_);
  timer_.reset();
  queue_->close();
  deferred_.clear();
  driver_->on_loop_end();
  return 0;
}

void AppLoop::on_wake() {
  if (!pump_) return;
  if (!step([&] { return pump_->drain(); })) {
    missed_wake_ = true;
    return;
  }
  catch_up();
}

void AppLoop::on_timer() {
  timer_.reset();
  if (!driver_) return;
  // A timer that fires inside a nested loop is re-armed when the step ends.
  if (step([&] { return driver_->on_wait_elapsed(); })) catch_up();
}

template <class F>
bool AppLoop::step(F&& body) {
  if (stepping_) return false;
  stepping_ = true;
  const LoopFlow flow = body();
  stepping_ = false;
  apply(flow);
  return true;
}

void AppLoop::catch_up() {
  while (!std::holds_alternative<ExitLoop>(driver_->flow())) {
    if (missed_wake_) {
      missed_wake_ = false;
      (void)step([&] { return pump_->drain(); });
    } else if (!deferred_.empty()) {
      auto handle = std::move(deferred_.front());
      deferred_.pop_front();
      (void)step([&] { return driver_->on_shell_event(handle); });
    } else {
      return;
    }
  }
  deferred_.clear();
}

void AppLoop::apply(const LoopFlow& flow) {
  if (timer_) loop_.cancel_timer(*timer_);
  timer_.reset();
  if (std::holds_alternative<ExitLoop>(flow)) {
    queue_->close();
    loop_.quit();
    return;
  }
  const auto left = std::get<WaitUntil>(flow).when - options_.clock->monotonic();
  // Rounded up, so the timer never fires before the instant it stands for.
  auto delay = std::chrono::ceil<std::chrono::milliseconds>(left);
  if (delay.count() < 0) delay = std::chrono::milliseconds{0};
  std::weak_ptr<bool> alive = alive_;
  timer_ = loop_.start_timer(delay, [alive, self = this] {
    if (alive.lock()) self->on_timer();
  });
}

}  // namespace lumra::app
