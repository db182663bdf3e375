#pragma once

// Runs the built `lumra` program for end-to-end tests, with the test driver
// on a socket in a private folder, and talks to it one JSON line at a time.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumra::testing {

struct ProcessOptions {
  std::filesystem::path binary;
  std::vector<std::string> args;
  // Set (or replaced). XDG_RUNTIME_DIR defaults to a private folder of the
  // run's own.
  std::map<std::string, std::string> env;
  std::vector<std::string> unset;          // removed from the inherited environment
  bool driver = true;
};

class LumraProcess {
 public:
  explicit LumraProcess(ProcessOptions options);
  ~LumraProcess();  // a program still running is killed
  LumraProcess(const LumraProcess&) = delete;
  LumraProcess& operator=(const LumraProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] const std::filesystem::path& socket_path() const { return socket_; }

  // Waits until the driver answers a ping; false when the program ended
  // first or the limit passed.
  bool wait_driver(std::chrono::milliseconds limit);
  // Sends one request line and returns the answer line.
  std::optional<std::string> request(const std::string& json_line);
  // The exit status (128 + signal for a killed program) once it ended.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  [[nodiscard]] bool running();

 private:
  bool connect_driver();

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  int fd_ = -1;
  std::string buffer_;
};

// Starts the program, closes its window once the driver answers (unless the
// program ends by itself first) and returns its exit status, or -1.
int run_to_end(ProcessOptions options, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace lumra::testing
