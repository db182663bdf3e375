/*
 * Watches the event loop from a thread of its own and logs a warning when its heartbeat grows old.
 * The thread sleeps in wait_for_stop, so a stop request also cuts the wait short. Its
 * WatchdogState is local to the thread and needs no lock.
 */
#include "app/events/watchdog.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace lumra::app {
namespace {

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::optional<std::string> watchdog_check(WatchdogState& state, std::uint64_t now_ms,
                                          std::uint64_t heartbeat_ms) {
  const std::uint64_t age = saturating_sub(now_ms, heartbeat_ms);
  const std::uint64_t quiet = saturating_sub(now_ms, state.last_warning_ms);
  // Both limits are strict: an age of 15000 ms is silent, while 15001 warns and prints 15, the
  // seconds being cut to whole ones.
  if (age <= kWatchdogStallMs || quiet <= kWatchdogQuietMs) return std::nullopt;
  state.last_warning_ms = now_ms;
  return "watchdog: цикл событий не отвечал " + std::to_string(age / 1000) + " с";
}

std::optional<std::thread> start_watchdog(std::shared_ptr<LoopShared> shared, const base::Clock& clock, LogSink log,
                                          std::chrono::milliseconds period, const ThreadStarter& start_thread) {
  // The thread co-owns `shared` but only refers to `clock`, which must outlive it even when
  // detached.
  std::function<void()> body = [shared = std::move(shared), &clock, log, period] {
    pthread_setname_np(pthread_self(), "lumra-watchdog");
    WatchdogState state;
    while (!shared->watchdog_stopped()) {
      if (shared->wait_for_stop(period)) break;
      if (auto warning = watchdog_check(state, clock.unix_millis(), shared->heartbeat())) {
        log(LogLevel::Warn, *warning);
      }
    }
  };
  try {
    if (start_thread) return start_thread(std::move(body));
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    log(LogLevel::Warn, std::string("watchdog не запущен: ") + error.what());
    return std::nullopt;
  }
}

}  // namespace lumra::app
