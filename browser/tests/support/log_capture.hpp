#pragma once

// Points the process log at a fresh temporary file for one test, so the test
// can read exactly the lines the code under test wrote.

#include <filesystem>
#include <string>

#include "base/log.hpp"
#include "support/temp_dir.hpp"

namespace lumra::testing {

class LogCapture {
 public:
  LogCapture() {
    base::reset_log_path_for_testing();
    base::set_log_path(dir_ / "lumra.log");
  }
  ~LogCapture() { base::reset_log_path_for_testing(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged so far ("" when nothing was).
  [[nodiscard]] std::string text() const {
    const auto file = dir_ / "lumra.log";
    return std::filesystem::exists(file) ? read_file(file) : std::string();
  }

 private:
  TempDir dir_;
};

}  // namespace lumra::testing
