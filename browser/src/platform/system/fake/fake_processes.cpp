/*
 * Simulates child processes without starting any. spawn creates a FakeChildState shared between
 * the test, which ends it through exit, and the FakeChild handed to the code under test, which
 * waits on it or signals it. run answers through a handler the test installs, and detached starts
 * are only recorded. Each child state has its own mutex, separate from the one guarding
 * FakeProcesses.
 */
#include "platform/system/fake/fake_processes.hpp"

namespace lumra::platform::system::fake {

void FakeChildState::exit(ExitStatus status) {
  {
    std::lock_guard lock(mutex_);
    // The first status stays; a later exit, such as a kill racing with a normal end, changes
    // nothing.
    if (!status_) status_ = status;
  }
  ended_.notify_all();
}

std::optional<ExitStatus> FakeChildState::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool FakeChildState::terminated() const {
  std::lock_guard lock(mutex_);
  return terminated_;
}

bool FakeChildState::killed() const {
  std::lock_guard lock(mutex_);
  return killed_;
}

// Until this is set, a terminate request is noted but the child keeps running, which lets a test
// reach the kill step.
void FakeChildState::end_on_terminate(ExitStatus status) {
  std::lock_guard lock(mutex_);
  on_terminate_ = status;
}

void FakeChildState::on_signal(bool hard) {
  std::optional<ExitStatus> end;
  {
    std::lock_guard lock(mutex_);
    // A child that has ended ignores signals, so neither flag is set afterwards.
    if (status_) return;
    if (hard) {
      killed_ = true;
      end = ExitStatus{.code = std::nullopt, .signal = 9};
    } else {
      terminated_ = true;
      end = on_terminate_;
    }
  }
  // exit locks the same mutex, so it must be called after the block above has released it.
  if (end) exit(*end);
}

class FakeChild final : public ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<FakeChildState> state) : state_(std::move(state)) {}

  int pid() const override { return state_->pid(); }
  std::optional<ExitStatus> try_wait() override { return state_->status(); }
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) override {
    std::unique_lock lock(state_->mutex_);
    // The condition covers spurious wakeups and a child that ended before the wait began. When the
    // limit passes first, the status returned is still empty.
    state_->ended_.wait_for(lock, limit, [&] { return state_->status_.has_value(); });
    return state_->status_;
  }
  // Blocks without limit until the test calls exit or a signal ends the child.
  ExitStatus wait() override {
    std::unique_lock lock(state_->mutex_);
    state_->ended_.wait(lock, [&] { return state_->status_.has_value(); });
    return *state_->status_;
  }
  void terminate() override { state_->on_signal(false); }
  void kill() override { state_->on_signal(true); }

 private:
  std::shared_ptr<FakeChildState> state_;
};

std::expected<std::unique_ptr<ChildProcess>, std::string> FakeProcesses::spawn(const SpawnOptions& options) {
  std::shared_ptr<FakeChildState> state;
  {
    std::lock_guard lock(mutex_);
    if (start_error_) return std::unexpected(*start_error_);
    state = std::make_shared<FakeChildState>(next_pid_++, options);
    // Kept after the child ends, so children() lists every successful spawn in order.
    children_.push_back(state);
  }
  spawned_.notify_all();
  return std::make_unique<FakeChild>(state);
}

std::expected<RunResult, std::string> FakeProcesses::run(const SpawnOptions& options, const RunLimits& limits) {
  std::function<std::expected<RunResult, std::string>(const SpawnOptions&)> handler;
  {
    std::lock_guard lock(mutex_);
    runs_.push_back(options);
    // The handler is copied and then called without the lock, so it may use this object itself and
    // a slow one does not block other threads.
    handler = on_run_;
  }
  if (!handler) return std::unexpected(options.program.native() + ": no such program");
  auto result = handler(options);
  if (result && result->output.size() > limits.max_output) {
    // With max_output 4, the output "abcdef" becomes "abcd" and is marked truncated.
    result->output.resize(limits.max_output);
    result->truncated = true;
  }
  return result;
}

Status FakeProcesses::start_detached(const SpawnOptions& options) {
  std::lock_guard lock(mutex_);
  if (start_error_) return std::unexpected(PlatformError::failure(*start_error_));
  detached_.push_back(options);
  return {};
}

std::optional<std::filesystem::path> FakeProcesses::find_on_path(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto found = programs_.find(std::string(name));
  if (found == programs_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::filesystem::path> FakeProcesses::own_executable() {
  std::lock_guard lock(mutex_);
  return own_executable_;
}

Status FakeProcesses::start_self(const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  // own_executable and start_detached each take the lock themselves, so it must not be held here.
  auto self = own_executable();
  if (!self) return std::unexpected(PlatformError::failure("own program file not found"));
  return start_detached(SpawnOptions{.program = *self, .args = args, .env = env, .working_dir = std::nullopt});
}

void FakeProcesses::add_program(const std::string& name, std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  programs_[name] = std::move(path);
}

void FakeProcesses::set_own_executable(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  own_executable_ = std::move(path);
}

void FakeProcesses::on_run(std::function<std::expected<RunResult, std::string>(const SpawnOptions&)> handler) {
  std::lock_guard lock(mutex_);
  on_run_ = std::move(handler);
}

// Affects spawn and start_detached, and start_self through the latter, but not run. An empty
// optional lets starts succeed again.
void FakeProcesses::fail_starts(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  start_error_ = std::move(error);
}

// The list is a copy but the states are shared, so calling exit on one ends the child the code
// under test is holding.
std::vector<std::shared_ptr<FakeChildState>> FakeProcesses::children() const {
  std::lock_guard lock(mutex_);
  return children_;
}

std::vector<SpawnOptions> FakeProcesses::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::vector<SpawnOptions> FakeProcesses::detached() const {
  std::lock_guard lock(mutex_);
  return detached_;
}

// Lets a test wait for spawns made on another thread. Ended children count too, and false means
// the limit passed first.
bool FakeProcesses::wait_for_children(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return spawned_.wait_for(lock, limit, [&] { return children_.size() >= count; });
}

}  // namespace lumra::platform::system::fake
