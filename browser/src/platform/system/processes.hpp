#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.hpp"

namespace lumra::platform::system {

// How a child ended.
struct ExitStatus {
  std::optional<int> code{};    // set when it exited by itself
  std::optional<int> signal{};  // set when a signal ended it
  [[nodiscard]] bool success() const { return code == 0; }
  // "exit code: 3" or "signal: 9".
  [[nodiscard]] std::string describe() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// A program and its argument vector; no shell ever sees it, so blanks,
// quotes and other shell characters reach the program unchanged.
struct SpawnOptions {
  // An absolute path, or a bare name looked up on PATH (never in the current
  // folder). A relative path with a "/" is refused.
  std::filesystem::path program{};
  std::vector<std::string> args{};  // after argv[0]
  // Changes to our environment for the child: a value sets, none removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  std::optional<std::filesystem::path> working_dir{};
};

// Limits of a run whose output is read.
struct RunLimits {
  std::size_t max_output = 1 << 20;  // bytes kept; the rest is read and dropped
  std::chrono::milliseconds timeout{30'000};  // then the child is killed
  bool merge_stderr = false;  // else the error stream goes nowhere
};

struct RunResult {
  ExitStatus status{};
  std::string output{};
  bool truncated = false;  // the child wrote more than max_output
};

// A started child with its standard streams on /dev/null. Dropping the
// handle of a running child leaves it running (it is reaped when it ends).
// One thread at a time.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  [[nodiscard]] virtual int pid() const = 0;
  // None while it runs.
  [[nodiscard]] virtual std::optional<ExitStatus> try_wait() = 0;
  // None when it still runs after `limit`.
  [[nodiscard]] virtual std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) = 0;
  virtual ExitStatus wait() = 0;
  // Asks it to end (SIGTERM); `kill` ends it at once (SIGKILL). Both do
  // nothing once it has been waited for.
  virtual void terminate() = 0;
  virtual void kill() = 0;
};

// Asks the child to end, waits up to `grace`, then kills it; returns how it
// ended.
ExitStatus end_process(ChildProcess& child, std::chrono::milliseconds grace);

// Starting programs. Any thread.
class Processes {
 public:
  virtual ~Processes() = default;

  [[nodiscard]] virtual std::expected<std::unique_ptr<ChildProcess>, std::string> spawn(
      const SpawnOptions& options) = 0;
  // Runs to the end (or the time limit) and returns its standard output.
  [[nodiscard]] virtual std::expected<RunResult, std::string> run(const SpawnOptions& options,
                                                                 const RunLimits& limits) = 0;
  // Starts a program in a session of its own and does not wait for it.
  [[nodiscard]] virtual Status start_detached(const SpawnOptions& options) = 0;

  // An executable file of that bare name in an absolute folder of PATH.
  [[nodiscard]] virtual std::optional<std::filesystem::path> find_on_path(std::string_view name) = 0;
  // This program's own file.
  [[nodiscard]] virtual std::optional<std::filesystem::path> own_executable() = 0;
  // A copy of this program with these arguments (and environment changes),
  // detached.
  [[nodiscard]] virtual Status start_self(
      const std::vector<std::string>& args,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {}) = 0;
};

}  // namespace lumra::platform::system
