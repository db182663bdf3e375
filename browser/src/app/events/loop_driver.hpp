#pragma once

// The per-event step of the main thread's loop: heartbeat, exit deadline,
// the handler under the fault guard, and when to wake next. The platform
// adapter feeds it the loop's events and carries out the answer (arm a
// timer for the instant, or leave the loop).

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/events/app_event.hpp"
#include "app/events/loop_handler.hpp"
#include "app/events/loop_shared.hpp"
#include "app/events/panic_guard.hpp"
#include "base/clock.hpp"

namespace lumra::app {

struct WaitUntil {
  base::MonotonicTime when;
  friend bool operator==(const WaitUntil&, const WaitUntil&) = default;
};
struct ExitLoop {
  friend bool operator==(const ExitLoop&, const ExitLoop&) = default;
};
using LoopFlow = std::variant<WaitUntil, ExitLoop>;

struct LoopOptions {
  const base::Clock* clock = nullptr;  // the system clock when null
  LogSink log;                         // required
  PanicGuard::Reporter report_panic;   // the panic hook's report
};

class LoopDriver final : public LoopControl {
 public:
  LoopDriver(LoopHandler& handler, std::shared_ptr<LoopShared> shared, LoopOptions options);

  // The wait ran out with no event: housekeeping.
  [[nodiscard]] LoopFlow on_wait_elapsed();
  // One posted event.
  [[nodiscard]] LoopFlow on_app_event(AppEvent event);
  // Any other event of the window shell, e.g. one of the main window; the
  // callback does the handling and runs under the guard like the rest.
  [[nodiscard]] LoopFlow on_shell_event(const std::function<void(LoopControl&)>& handle);
  // The shell's last event: stops the watchdog and repeats the run-end
  // clean-up.
  void on_loop_end();

  bool begin_exit() override;
  [[nodiscard]] std::optional<base::MonotonicTime> exit_deadline() const override { return deadline_; }

  // The answer of the last step (a wait at start).
  [[nodiscard]] const LoopFlow& flow() const { return flow_; }
  [[nodiscard]] std::uint32_t panic_count() const { return guard_.count(); }

 private:
  template <class F>
  LoopFlow step(F&& handle);
  void handle_quit();
  void after_panic();
  void call_guarded(void (LoopHandler::*member)()) noexcept;
  [[nodiscard]] LoopFlow next_wait() const;
  void run_pass();
  [[nodiscard]] std::chrono::milliseconds wake_interval() const;

  LoopHandler& handler_;
  std::shared_ptr<LoopShared> shared_;
  const base::Clock& clock_;
  LogSink log_;
  PanicGuard::Reporter report_panic_;
  PanicGuard guard_;
  std::optional<base::MonotonicTime> deadline_;
  base::MonotonicTime last_pass_;  // end of the last housekeeping pass
  LoopFlow flow_;
  bool exiting_ = false;
};

}  // namespace lumra::app
