/*
 * Stands in for the real handler and log. The handler turns each request into a name in one
 * ordered list and can throw on demand, while the recorder keeps every line given to its sink.
 * Tests set throw_plan and hides first, drive the loop, then read the lists. Only the log has a
 * mutex, since the watchdog thread writes to it while a test reads.
 */
#pragma once

// A recording LoopHandler and log for the loop's tests.

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/events/loop_driver.hpp"

namespace lumra::app::testing {

struct LogRecord {
  LogLevel level;
  std::string text;
};

class LogRecorder {
 public:
  // The sink points back at this recorder, so the recorder must outlive every copy of it.
  LogSink sink() {
    return [this](LogLevel level, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(text)});
    };
  }
  // Returns a copy made under the lock, so callers can walk it while another thread still logs.
  std::vector<LogRecord> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) out.push_back(line.text);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> lines_;
};

class RecordingHandler : public LoopHandler {
 public:
  // Names of what the loop asked for, in order: "event:PageLoad",
  // "housekeeping", "relayout", "close", "finish".
  std::vector<std::string> calls;
  std::vector<AppEvent> events;
  // Each handled event pops one entry; true makes that event throw.
  std::vector<bool> throw_plan;
  bool hides = false;

  void handle_app_event(AppEvent event, LoopControl&) override {
    // The name is read before the move below empties the event. Both records are made before the
    // possible throw, so a faulting event still counts as handled.
    calls.push_back("event:" + std::string(event_name(event)));
    events.push_back(std::move(event));
    maybe_throw();
  }
  // A pass also uses up one throw_plan entry, so a plan must count passes as well as events.
  void housekeeping(LoopControl&) override {
    calls.push_back("housekeeping");
    maybe_throw();
  }
  void relayout() override { calls.push_back("relayout"); }
  void close_all_webviews() override { calls.push_back("close"); }
  void finish_profile_run() override { calls.push_back("finish"); }
  bool hides_pending() const override { return hides; }

  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }

 private:
  void maybe_throw() {
    if (throw_plan.empty()) return;
    const bool fail = throw_plan.front();
    // Removed before the throw, so one entry causes one fault and the next call sees the next
    // entry.
    throw_plan.erase(throw_plan.begin());
    if (fail) throw std::runtime_error("handler fault");
  }
};

}  // namespace lumra::app::testing
