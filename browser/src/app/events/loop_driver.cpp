#include "app/events/loop_driver.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace lumra::app {

LoopDriver::LoopDriver(LoopHandler& handler, std::shared_ptr<LoopShared> shared, LoopOptions options)
    : handler_(handler),
      shared_(std::move(shared)),
      clock_(options.clock ? *options.clock : base::system_clock()),
      log_(std::move(options.log)),
      report_panic_(std::move(options.report_panic)),
      guard_(report_panic_),
      last_pass_(clock_.monotonic()),
      flow_(WaitUntil{clock_.monotonic() + kIdleWake}) {}

LoopFlow LoopDriver::on_wait_elapsed() {
  return step([&] { run_pass(); });
}

// The interval counts from the end of a pass: one that spun a nested loop
// for a while is not followed at once by another. A pass that failed counts
// as run, so a fault is not repeated after every event.
void LoopDriver::run_pass() {
  struct Stamp {
    LoopDriver& driver;
    ~Stamp() { driver.last_pass_ = driver.clock_.monotonic(); }
  } stamp{*this};
  handler_.housekeeping(*this);
}

LoopFlow LoopDriver::on_app_event(AppEvent event) {
  return step([&] {
    if (std::holds_alternative<QuitRequested>(event)) return handle_quit();
    const bool relayout =
        std::holds_alternative<PageLoad>(event) || std::holds_alternative<SearchResults>(event);
    handler_.handle_app_event(std::move(event), *this);
    if (relayout) handler_.relayout();
  });
}

LoopFlow LoopDriver::on_shell_event(const std::function<void(LoopControl&)>& handle) {
  return step([&] { handle(*this); });
}

void LoopDriver::on_loop_end() {
  shared_->beat(clock_.unix_millis());
  shared_->stop_watchdog();
  call_guarded(&LoopHandler::finish_profile_run);
  exiting_ = true;
  flow_ = ExitLoop{};
}

template <class F>
LoopFlow LoopDriver::step(F&& handle) {
  // Once the exit is chosen nothing is handled any more; the shell's loop
  // end is all that is still expected.
  if (exiting_) return flow_;
  shared_->beat(clock_.unix_millis());
  if (deadline_ && clock_.monotonic() >= *deadline_) {
    call_guarded(&LoopHandler::finish_profile_run);
    log_(LogLevel::Info, "штатный выход по закрытию окна");
    exiting_ = true;
    return flow_ = ExitLoop{};
  }
  const base::MonotonicTime passed = last_pass_;  // moves when `handle` was the pass
  if (!guard_.run(std::forward<F>(handle))) after_panic();
  // Events that never leave a quiet second must not starve the timed jobs
  // (the vault's time limits, the Memory Saver, hiding views): once the
  // interval has passed, the pass runs after the event.
  if (last_pass_ == passed && !exiting_ && clock_.monotonic() - last_pass_ >= wake_interval()) {
    if (!guard_.run([&] { run_pass(); })) after_panic();
  }
  return flow_ = next_wait();
}

std::chrono::milliseconds LoopDriver::wake_interval() const {
  try {
    return handler_.hides_pending() ? kFastWake : kIdleWake;
  } catch (...) {
    return kIdleWake;
  }
}

void LoopDriver::handle_quit() {
  if (deadline_) return;
  handler_.close_all_webviews();
  deadline_ = clock_.monotonic() + kExitGrace;
  log_(LogLevel::Info, "штатный выход по команде");
}

bool LoopDriver::begin_exit() {
  if (deadline_) return false;
  handler_.close_all_webviews();
  deadline_ = clock_.monotonic() + kExitGrace;
  return true;
}

void LoopDriver::after_panic() {
  log_(LogLevel::Error, "событие обработано с паникой (" + std::to_string(guard_.count()) + "/" +
                            std::to_string(kPanicsToExit) + "), fail fast предотвращён");
  if (!guard_.exhausted()) return;
  call_guarded(&LoopHandler::close_all_webviews);
  log_(LogLevel::Error, "три паники подряд: штатный выход");
  if (!deadline_) deadline_ = clock_.monotonic() + kExitGrace;
}

// For the loop's own calls outside the handler: a fault is reported but
// neither counted nor allowed to leave the loop.
void LoopDriver::call_guarded(void (LoopHandler::*member)()) noexcept {
  try {
    (handler_.*member)();
  } catch (...) {
    if (!report_panic_) return;
    try {
      report_panic_(std::current_exception());
    } catch (...) {
    }
  }
}

LoopFlow LoopDriver::next_wait() const {
  const base::MonotonicTime now = clock_.monotonic();
  base::MonotonicTime when = std::max(now, last_pass_ + wake_interval());
  if (deadline_ && *deadline_ < when) when = *deadline_;
  return WaitUntil{when};
}

}  // namespace lumra::app
