/*
 * Starts programs through detail::launch and follows them with LinuxChild. spawn gives the child
 * to the caller. run keeps it, reads its output to the end and then waits for its exit, both
 * against one deadline. start_detached lets its handle go at once and leaves the reaping to the
 * LinuxChild destructor; start_self does the same with this program's own file.
 */
#include "platform/system/linux_processes.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/child_launch.hpp"
#include "platform/system/linux_child.hpp"
#include "platform/system/program_path.hpp"

namespace lumra::platform::system {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the child's output until it closes it or the deadline passes; keeps
// at most `cap` bytes and drains the rest so the child never blocks on a
// full pipe. False when the deadline passed first.
bool read_output(int fd, std::size_t cap, Clock::time_point deadline, RunResult& result) {
  char buffer[16384];
  while (true) {
    // Measured afresh on each turn, so a child that trickles output cannot stretch the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    // True says that reading is over, not that it went well; run then goes on to the exit status.
    if (ready < 0 && errno != EINTR) return true;
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (ready <= 0) continue;
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return true;
    }
    if (got == 0) return true;
    // With a cap of 10, 8 bytes held and 5 read, `room` and `keep` are 2 and the result is marked
    // truncated. Output that fills the cap exactly is not marked.
    std::size_t room = cap - std::min(cap, result.output.size());
    std::size_t keep = std::min(room, static_cast<std::size_t>(got));
    result.output.append(buffer, keep);
    if (keep < static_cast<std::size_t>(got)) result.truncated = true;
  }
}

}  // namespace

std::expected<std::unique_ptr<ChildProcess>, std::string> LinuxProcesses::spawn(const SpawnOptions& options) {
  auto launched = detail::launch(options, detail::Output::none, false);
  if (!launched) return std::unexpected(launched.error());
  return std::make_unique<detail::LinuxChild>(launched->pid);
}

std::expected<RunResult, std::string> LinuxProcesses::run(const SpawnOptions& options, const RunLimits& limits) {
  auto output = limits.merge_stderr ? detail::Output::pipe_with_errors : detail::Output::pipe;
  auto launched = detail::launch(options, output, false);
  if (!launched) return std::unexpected(launched.error());
  detail::LinuxChild child(launched->pid);
  auto deadline = Clock::now() + limits.timeout;
  RunResult result;
  // Reading comes before waiting: a child blocked on a full pipe would never exit.
  bool in_time = read_output(launched->output_fd, limits.max_output, deadline, result);
  ::close(launched->output_fd);
  std::optional<ExitStatus> status;
  if (in_time) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped to zero, wait_for still looks once, so a child that ended just in time keeps its
    // status.
    status = child.wait_for(std::max(left, std::chrono::milliseconds(0)));
  }
  // Late output and a late exit both land here. Waiting after the kill reaps the child now, so the
  // destructor needs no thread.
  if (!status) {
    child.kill();
    child.wait();
    return std::unexpected(options.program.filename().native() + " did not finish within " +
                           std::to_string(limits.timeout.count()) + " ms");
  }
  result.status = *status;
  return result;
}

Status LinuxProcesses::start_detached(const SpawnOptions& options) {
  auto launched = detail::launch(options, detail::Output::none, true);
  if (!launched) return std::unexpected(PlatformError::failure(launched.error()));
  detail::LinuxChild child(launched->pid);  // reaped in the background once it ends
  return {};
}

std::optional<std::filesystem::path> LinuxProcesses::find_on_path(std::string_view name) {
  return find_program_on_path(name);
}

std::optional<std::filesystem::path> LinuxProcesses::own_executable() { return own_executable_path(); }

Status LinuxProcesses::start_self(const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  auto self = own_executable();
  if (!self) return std::unexpected(PlatformError::failure("own program file not found"));
  return start_detached(SpawnOptions{.program = *self, .args = args, .env = env, .working_dir = std::nullopt});
}

}  // namespace lumra::platform::system
