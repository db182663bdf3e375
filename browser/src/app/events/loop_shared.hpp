#pragma once

// The two cells the loop shares with its watchdog: the heartbeat (Unix
// milliseconds of the last event the loop began) and the stop flag, set once
// when the loop ends. Stopping also wakes a watchdog that is asleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "base/log.hpp"

namespace lumra::app {

// Where the loop and its threads write their log lines; the program passes
// lumra::write_log_line, tests a recorder.
using LogSink = std::function<void(LogLevel, std::string_view)>;

class LoopShared {
 public:
  explicit LoopShared(std::uint64_t heartbeat_ms) : heartbeat_(heartbeat_ms) {}

  void beat(std::uint64_t unix_ms) { heartbeat_.store(unix_ms, std::memory_order_relaxed); }
  [[nodiscard]] std::uint64_t heartbeat() const { return heartbeat_.load(std::memory_order_relaxed); }

  void stop_watchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
  }
  [[nodiscard]] bool watchdog_stopped() const {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  // Sleeps for `period` or until the stop flag is set; true when stopped.
  bool wait_for_stop(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, period, [&] { return stop_; });
  }

 private:
  std::atomic<std::uint64_t> heartbeat_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace lumra::app
