#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system/processes.hpp"

namespace lumra::platform::system::fake {

// A fake child's life, shared between the handle and the test. Any thread.
class FakeChildState {
 public:
  explicit FakeChildState(int pid, SpawnOptions options) : pid_(pid), options_(std::move(options)) {}

  int pid() const { return pid_; }
  const SpawnOptions& options() const { return options_; }
  // The test ends the child; waiters wake.
  void exit(ExitStatus status);
  std::optional<ExitStatus> status() const;
  bool terminated() const;  // terminate() was called
  bool killed() const;      // kill() was called

  // What terminate() does: by default nothing (the child ignores it);
  // set it to make the child end with that status.
  void end_on_terminate(ExitStatus status);

 private:
  friend class FakeChild;
  void on_signal(bool hard);

  int pid_;
  SpawnOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<ExitStatus> status_;
  std::optional<ExitStatus> on_terminate_;
  bool terminated_ = false;
  bool killed_ = false;
};

// Programs that exist only in the test: PATH contents, this program's path,
// scripted runs; every start recorded. Any thread.
class FakeProcesses final : public Processes {
 public:
  std::expected<std::unique_ptr<ChildProcess>, std::string> spawn(const SpawnOptions& options) override;
  std::expected<RunResult, std::string> run(const SpawnOptions& options, const RunLimits& limits) override;
  Status start_detached(const SpawnOptions& options) override;
  std::optional<std::filesystem::path> find_on_path(std::string_view name) override;
  std::optional<std::filesystem::path> own_executable() override;
  Status start_self(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::optional<std::string>>>& env) override;

  // Set-up, before the code under test runs.
  void add_program(const std::string& name, std::filesystem::path path);
  void set_own_executable(std::optional<std::filesystem::path> path);
  // Answers run(); without one every run fails.
  void on_run(std::function<std::expected<RunResult, std::string>(const SpawnOptions&)> handler);
  // A set text makes spawn, start_detached and start_self fail with it.
  void fail_starts(std::optional<std::string> error);

  // What happened.
  std::vector<std::shared_ptr<FakeChildState>> children() const;
  std::vector<SpawnOptions> runs() const;
  std::vector<SpawnOptions> detached() const;  // start_self included
  // Waits until `count` children were spawned (for worker threads).
  bool wait_for_children(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable spawned_;
  std::map<std::string, std::filesystem::path> programs_;
  std::optional<std::filesystem::path> own_executable_;
  std::function<std::expected<RunResult, std::string>(const SpawnOptions&)> on_run_;
  std::optional<std::string> start_error_;
  std::vector<std::shared_ptr<FakeChildState>> children_;
  std::vector<SpawnOptions> runs_;
  std::vector<SpawnOptions> detached_;
  int next_pid_ = 4000;
};

}  // namespace lumra::platform::system::fake
