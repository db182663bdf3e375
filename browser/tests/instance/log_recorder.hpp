#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "main/instance/log_sink.hpp"

namespace lumra::instance::testing {

// Collects "LEVEL text" lines from any thread.
class LogRecorder {
 public:
  LogSink sink() {
    return [this](LogLevel level, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(log_level_name(level)) + " " + std::string(text));
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace lumra::instance::testing
