/*
 * Follows one child from its pid to its exit status. try_wait and wait reap it through waitpid and
 * keep the result in `status_`; later calls answer from there, and signals are then dropped. The
 * pidfd only wakes a timed wait early.
 */
#include "platform/system/linux_child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/system/child_launch.hpp"

namespace lumra::platform::system::detail {

LinuxChild::LinuxChild(int pid) : pid_(pid) {
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

LinuxChild::~LinuxChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
  // One last look: a child that has already ended is reaped here and needs no thread.
  if (status_ || try_wait()) return;
  // Still running: somebody must reap it when it ends, or it stays a zombie.
  std::thread([pid = pid_] {
    int word = 0;
    while (::waitpid(pid, &word, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<ExitStatus> LinuxChild::try_wait() {
  if (status_) return status_;
  int word = 0;
  pid_t rc = ::waitpid(pid_, &word, WNOHANG);
  // With WNOHANG, 0 means still running; that and an error both leave `status_` empty.
  if (rc == pid_) status_ = status_from_wait(word);
  return status_;
}

std::optional<ExitStatus> LinuxChild::wait_for(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + limit;
  while (!try_wait()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Tested after try_wait, so even a limit of 0 looks at the child once.
    if (left.count() <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd entry{pidfd_, POLLIN, 0};
      // poll takes an int, so a long wait is cut into slices of at most a minute.
      int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
      ::poll(&entry, 1, timeout);
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  return status_;
}

ExitStatus LinuxChild::wait() {
  while (!status_) {
    int word = 0;
    pid_t rc = ::waitpid(pid_, &word, 0);
    if (rc == pid_) {
      status_ = status_from_wait(word);
    } else if (rc < 0 && errno != EINTR) {
      status_ = ExitStatus{};  // not our child any more; nothing to wait for
    }
  }
  return *status_;
}

void LinuxChild::signal(int number) {
  // Once reaped the pid may belong to somebody else.
  if (try_wait()) return;
  ::kill(pid_, number);
}

void LinuxChild::terminate() { signal(SIGTERM); }
void LinuxChild::kill() { signal(SIGKILL); }

}  // namespace lumra::platform::system::detail
