/*
 * Forwards the system clock to the free time functions and holds the step by which the fake clock
 * moves its two atomic counters.
 */
#include "base/clock.hpp"

namespace lumra::base {

std::uint64_t SystemClock::unix_millis() const { return base::unix_millis(); }

MonotonicTime SystemClock::monotonic() const { return monotonic_now(); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

void FakeClock::advance(std::chrono::milliseconds d) {
  const std::int64_t ms = d.count();
  if (ms >= 0) {
    wall_ms_.fetch_add(static_cast<std::uint64_t>(ms));
    mono_ns_.fetch_add(ms * 1'000'000);
    return;
  }
  const std::uint64_t back = static_cast<std::uint64_t>(-ms);
  std::uint64_t current = wall_ms_.load();
  // A failed exchange reloads `current` and tries again. The result stops at 0 instead of
  // wrapping: 500 moved back by 800 gives 0.
  while (!wall_ms_.compare_exchange_weak(current, current > back ? current - back : 0)) {
  }
}

}  // namespace lumra::base
