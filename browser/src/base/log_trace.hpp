#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::base {

// Whole milliseconds from `from` to `to`, rounded down; 0 when `to` is earlier.
[[nodiscard]] std::uint64_t whole_ms_between(std::chrono::steady_clock::time_point from,
                                             std::chrono::steady_clock::time_point to);

// The start-up trace: the instant run began and whether LUMRA_STARTUP_TRACE
// was present (any value, also empty). Created by run and kept in the App.
struct StartupTrace {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool enabled = false;
};

// "startup: {ms} ms  {step}" (two blanks before the step).
[[nodiscard]] std::string startup_trace_text(std::uint64_t ms, std::string_view step);

// Writes INFO startup_trace_text when the trace is enabled; else nothing.
void startup_trace(const StartupTrace& trace, std::string_view step);

// The store-loading trace of the profile load (LUMRA_PERF_TRACE present):
// INFO lines "perf store: {step} {ms} ms". step() reports the time since
// the previous step line (the first since construction); total() the time
// since construction.
class PerfTrace {
 public:
  explicit PerfTrace(bool enabled, std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

  void step(std::string_view name);
  void total(std::string_view name = "total");
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// "perf store: {step} {ms} ms".
[[nodiscard]] std::string perf_trace_text(std::string_view step, std::uint64_t ms);

}  // namespace lumra::base
