#pragma once

// The loop's watchdog: a thread that wakes every 5 s and warns when the loop
// has not begun an event for over 15 s, at most once per 30 s. It only
// reports; it never interrupts anything.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/events/loop_shared.hpp"
#include "base/clock.hpp"

namespace lumra::app {

inline constexpr std::chrono::milliseconds kWatchdogPeriod{5000};
inline constexpr std::uint64_t kWatchdogStallMs = 15'000;
inline constexpr std::uint64_t kWatchdogQuietMs = 30'000;

struct WatchdogState {
  std::uint64_t last_warning_ms = 0;
};

// One check: the warning text when the loop has stalled and the last
// warning is old enough (and then remembers `now_ms`). Ages are saturating,
// so a wall clock set back never warns.
[[nodiscard]] std::optional<std::string> watchdog_check(WatchdogState& state, std::uint64_t now_ms,
                                                        std::uint64_t heartbeat_ms);

// Starts a thread for `body`; std::thread's constructor by default. It may
// throw std::system_error when the system has no thread to give.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// Starts the thread "lumra-watchdog"; it ends within one period after the
// loop stops it. Callers may detach or join the thread. When no thread can
// be started, one line is logged and the program goes on without a watchdog
// (nullopt): it only ever reports.
[[nodiscard]] std::optional<std::thread> start_watchdog(std::shared_ptr<LoopShared> shared, const base::Clock& clock,
                                                        LogSink log,
                                                        std::chrono::milliseconds period = kWatchdogPeriod,
                                                        const ThreadStarter& start_thread = {});

}  // namespace lumra::app
