/*
 * Gives tests a message bus of their own and a way to point the environment at it. The bus starts
 * a daemon as a child process, reads the address it prints and keeps it running until the bus
 * object is destroyed. Failures to start throw nothing: they show as an empty address or as
 * started() being false, which the test must check.
 */
#pragma once

// Test helpers: a private session bus and a scoped environment variable.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lumra::platform::secrets::test {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value clears the variable. The old value is copied before the change, because setenv
  // may invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not copied, so the name must outlive this object; the destructor uses it again.
  const char* name_;
  std::optional<std::string> saved_;
};

// A child process started with an argument list and environment, its
// standard input fed from a text and its standard error silenced; stopped
// and reaped on destruction.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
               int* stdout_read_fd = nullptr) {
    int in[2];
    int out[2];
    // On failure pid_ stays -1, so started() is false and the destructor has nothing to stop.
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    // The pointers borrow from argv and env, and execve needs both arrays to end in null. They are
    // built before the fork, so the child allocates nothing.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      // The copy made by dup2 lacks the close-on-exec flag, so descriptor 2 survives execve while
      // null_fd itself closes.
      if (null_fd >= 0) ::dup2(null_fd, 2);
      ::close(in[1]);
      ::close(out[0]);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    ::close(in[0]);
    ::close(out[1]);
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // With an output pointer the caller receives the read end and must close it.
    if (stdout_read_fd != nullptr) {
      *stdout_read_fd = out[0];
    } else {
      ::close(out[0]);
    }
  }
  // Waits without a time limit after SIGTERM, so no zombie is left behind.
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // True once the fork worked. A program that could not be executed still counts as started and
  // exits with 127.
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

inline std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// A private session bus (dbus-daemon) on which nothing runs yet.
class PrivateBus {
 public:
  PrivateBus() {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
    int fd = -1;
    // Built in place because ChildProcess cannot be copied or moved.
    daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                             "--print-address=1"},
                    current_environment(), "", &fd);
    if (fd < 0) return;
    // Reads one byte at a time up to the newline, waiting at most 20 seconds for each, so a silent
    // daemon cannot block the test forever.
    pollfd pfd{fd, POLLIN, 0};
    std::string line;
    char c = 0;
    while (::poll(&pfd, 1, 20000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
    ::close(fd);
    address_ = line;
  }
  const std::string& address() const { return address_; }

 private:
  std::optional<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace lumra::platform::secrets::test
