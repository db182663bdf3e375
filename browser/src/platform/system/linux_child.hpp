#pragma once

// Inside platform/system only: a child started by LinuxProcesses.

#include "platform/system/processes.hpp"

namespace lumra::platform::system::detail {

class LinuxChild final : public ChildProcess {
 public:
  explicit LinuxChild(int pid);
  ~LinuxChild() override;
  LinuxChild(const LinuxChild&) = delete;
  LinuxChild& operator=(const LinuxChild&) = delete;

  int pid() const override { return pid_; }
  std::optional<ExitStatus> try_wait() override;
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) override;
  ExitStatus wait() override;
  void terminate() override;
  void kill() override;

 private:
  void signal(int number);

  int pid_;
  int pidfd_ = -1;  // readable when the child has ended; -1 on kernels without pidfd
  std::optional<ExitStatus> status_;  // set once reaped; the pid is not ours after that
};

}  // namespace lumra::platform::system::detail
