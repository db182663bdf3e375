#include "vpn/owned_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace lumra::vpn {
namespace {

// Everything the child needs, made before the fork: after it, in a program
// with threads, the child may only make calls that take no lock.
struct Launch {
  std::vector<std::string> arg_texts;
  std::vector<std::string> env_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

Launch make_launch(const std::filesystem::path& program, const std::vector<std::string>& args) {
  Launch l;
  l.arg_texts.push_back(program.string());
  l.arg_texts.insert(l.arg_texts.end(), args.begin(), args.end());
  for (char** entry = environ; entry && *entry; ++entry) l.env_texts.emplace_back(*entry);
  for (auto& t : l.arg_texts) l.argv.push_back(t.data());
  l.argv.push_back(nullptr);
  for (auto& t : l.env_texts) l.envp.push_back(t.data());
  l.envp.push_back(nullptr);
  return l;
}

[[noreturn]] void exec_child(Launch& l, pid_t owner, int error_fd) {
  // The kernel kills us when the thread that forked us ends; that thread
  // lives as long as the program. Ended before this line: go at once.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != owner) ::_exit(127);
  // A group of its own: whatever it starts in turn (a wrapper script's
  // helpers) is ended with it, and a terminal's Ctrl+C reaches the program,
  // which ends it in order.
  ::setpgid(0, 0);
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null_fd, fd);
  // Nothing of ours (sockets, locks, databases) goes along; the error pipe
  // closes by itself on exec.
  if (error_fd > 3) ::close_range(3, static_cast<unsigned>(error_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(error_fd) + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction deflt{};
  deflt.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &deflt, nullptr);
  ::execve(l.argv[0], l.argv.data(), l.envp.data());
  const int code = errno;
  (void)!::write(error_fd, &code, sizeof code);
  ::_exit(127);
}

// The pid, or the errno of what failed (the fork, or the program's exec).
std::expected<int, int> fork_child(Launch& l, pid_t owner) {
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return std::unexpected(errno);
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(l, owner, errors[1]);
  const int fork_error = errno;
  ::close(errors[1]);
  if (pid < 0) {
    ::close(errors[0]);
    return std::unexpected(fork_error);
  }
  int code = 0;
  ssize_t n = 0;
  do {
    n = ::read(errors[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(errors[0]);
  if (n != static_cast<ssize_t>(sizeof code)) return pid;  // the exec closed the pipe: the program runs
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(code);
}

// The one thread that forks owned children. A worker thread cannot: the
// parent-death signal follows the forking thread, and a worker ends long
// before the child should. Never destroyed, so it lives until the process
// ends, and its end (by exit or by a kill) is what takes the children.
class OwnerThread {
 public:
  static OwnerThread& get() {
    static OwnerThread* const thread = new OwnerThread;
    return *thread;
  }

  std::expected<int, int> fork(Launch& launch) {
    std::promise<std::expected<int, int>> done;
    auto result = done.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back([&] { done.set_value(fork_child(launch, owner_)); });
    }
    changed_.notify_one();
    return result.get();
  }

 private:
  OwnerThread() : thread_([this] { serve(); }) { thread_.detach(); }

  [[noreturn]] void serve() {
    // Signals to the program are handled by its other threads.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace

std::expected<int, std::string> spawn_owned_child(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  Launch launch = make_launch(program, args);
  try {
    auto pid = OwnerThread::get().fork(launch);
    if (!pid) return std::unexpected(std::string(std::strerror(pid.error())));
    return *pid;
  } catch (const std::system_error& e) {  // no thread could be started
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace lumra::vpn
