/*
 * Measures spans of steady-clock time and writes them as INFO log lines. The text builders are
 * kept apart from the clock reads, and a disabled trace returns before it reads the clock or
 * builds a string.
 */
#include "base/log_trace.hpp"

#include "base/log.hpp"

namespace lumra::base {

std::uint64_t whole_ms_between(std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to) {
  if (to <= from) return 0;
  // Part milliseconds are dropped, so 1.9 ms counts as 1 and 0.9 ms as 0.
  return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::milliseconds>(to - from).count());
}

std::string startup_trace_text(std::uint64_t ms, std::string_view step) {
  return "startup: " + std::to_string(ms) + " ms  " + std::string(step);
}

void startup_trace(const StartupTrace& trace, std::string_view step) {
  if (!trace.enabled) return;
  log_info(startup_trace_text(whole_ms_between(trace.start, std::chrono::steady_clock::now()), step));
}

std::string perf_trace_text(std::string_view step, std::uint64_t ms) {
  return "perf store: " + std::string(step) + " " + std::to_string(ms) + " ms";
}

PerfTrace::PerfTrace(bool enabled, std::chrono::steady_clock::time_point start)
    : enabled_(enabled), start_(start), last_(start) {}

void PerfTrace::step(std::string_view name) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  log_info(perf_trace_text(name, whole_ms_between(last_, now)));
  last_ = now;
}

void PerfTrace::total(std::string_view name) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  log_info(perf_trace_text(name, whole_ms_between(start_, now)));
  // The step mark moves here too, so a step() after total() measures from this line and not from
  // the step before it.
  last_ = now;
}

}  // namespace lumra::base
