#pragma once

// An injectable clock for code whose behaviour depends on "now" (backup due
// tests, housekeeping periods, watchdog ages), so its tests set the time
// instead of waiting. Production code passes system_clock().

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/time.hpp"

namespace lumra::base {

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall clock, Unix milliseconds (0 before 1970).
  [[nodiscard]] virtual std::uint64_t unix_millis() const = 0;
  // Monotonic clock, for periods and time limits.
  [[nodiscard]] virtual MonotonicTime monotonic() const = 0;

  [[nodiscard]] std::uint64_t unix_seconds() const { return unix_millis() / 1000; }
};

// The real clocks. One shared instance; safe from any thread.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::uint64_t unix_millis() const override;
  [[nodiscard]] MonotonicTime monotonic() const override;
};

[[nodiscard]] const Clock& system_clock();

// A clock for tests: starts at the given Unix milliseconds and at an
// arbitrary fixed monotonic instant, and moves only when told to. Reads and
// moves are atomic, so a worker thread may read it while the test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::uint64_t unix_millis = 1'700'000'000'000) : wall_ms_(unix_millis) {}

  [[nodiscard]] std::uint64_t unix_millis() const override { return wall_ms_.load(); }
  [[nodiscard]] MonotonicTime monotonic() const override {
    return MonotonicTime(std::chrono::nanoseconds(mono_ns_.load()));
  }

  // Moves both clocks forward by `d` (a negative `d` moves only the wall
  // clock back, as a user changing the system time would; the monotonic
  // clock never goes back).
  void advance(std::chrono::milliseconds d);
  // Sets the wall clock alone, forwards or backwards.
  void set_unix_millis(std::uint64_t ms) { wall_ms_.store(ms); }

 private:
  std::atomic<std::uint64_t> wall_ms_;
  std::atomic<std::int64_t> mono_ns_{1'000'000'000'000};
};

}  // namespace lumra::base
