#pragma once

// The boundary between the event loop and the application. The loop owns the
// order of events, the fault guard and the exit deadline; everything that
// touches browser state is behind LoopHandler, which the App implements.

#include <chrono>
#include <optional>

#include "app/events/app_event.hpp"
#include "base/time.hpp"

namespace lumra::app {

// The run ends this long after a quit, a window close or the third fault.
inline constexpr std::chrono::milliseconds kExitGrace{700};
// How long after the last housekeeping pass the next one runs, events or not.
inline constexpr std::chrono::milliseconds kIdleWake{1000};
// The same while tab web views wait to be hidden (their delay is 250 ms).
inline constexpr std::chrono::milliseconds kFastWake{100};

// What handlers may ask of the loop while they run on the main thread.
class LoopControl {
 public:
  virtual ~LoopControl() = default;

  // The orderly way out without a log line (a window close that needs no
  // confirmation): closes every web view and sets the exit deadline, unless
  // a deadline is already set. True when this call set it.
  virtual bool begin_exit() = 0;

  [[nodiscard]] virtual std::optional<base::MonotonicTime> exit_deadline() const = 0;
};

class LoopHandler {
 public:
  virtual ~LoopHandler() = default;

  // The hub: every AppEvent but QuitRequested, which the loop keeps.
  virtual void handle_app_event(AppEvent event, LoopControl& loop) = 0;
  // The periodic pass; runs when its wait ran out, or after an event once
  // the wait is overdue.
  virtual void housekeeping(LoopControl& loop) = 0;
  // Runs after the hub has handled PageLoad or SearchResults.
  virtual void relayout() = 0;
  // Saves the session, then closes every web view; safe to call again.
  virtual void close_all_webviews() = 0;
  // Removes the run marker and the guest folder; safe to call twice.
  virtual void finish_profile_run() = 0;
  // Tab web views wait to be hidden: wake at the fast rate.
  [[nodiscard]] virtual bool hides_pending() const = 0;
};

}  // namespace lumra::app
