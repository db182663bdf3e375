/*
 * Finds, stops and starts copies of one executable through Linux process calls.
 * find_running_copies() takes a snapshot of /proc, and stop_running_copies() works on that one
 * list: ask, wait, then force. A copy started after the snapshot is not in it. launch_detached()
 * forks twice and learns through a pipe whether the exec worked.
 */
#include "setup/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

bool all_digits(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The process name sits in parentheses and may itself contain ")", so the last one is searched
// for: in "42 (a) b) Z 1" the state letter is two characters after it. Text that cannot be parsed
// counts as alive.
bool alive(pid_t pid) {
  // A zombie still answers kill(0); its state letter in /proc tells.
  if (::kill(pid, 0) != 0) return false;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return false;
  char buffer[512] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
  std::fclose(stat);
  const std::string text(buffer, n);
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace

std::optional<fs::path> self_path() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

std::vector<pid_t> find_running_copies(const fs::path& exe) {
  std::vector<pid_t> found;
  const std::string wanted = exe.lexically_normal().string();
  // The kernel adds this suffix to the exe link once the file has been unlinked, as happens when
  // an update replaces it.
  const std::string wanted_deleted = wanted + " (deleted)";
  const uid_t uid = ::getuid();
  const pid_t self = ::getpid();
  std::error_code ec;
  // An error while walking ends the loop, and the pids found so far are returned.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!all_digits(name)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    struct stat st {};
    // A process may exit between the listing and this call; it is then skipped like one of another
    // user.
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    std::error_code link_ec;
    const std::string target = fs::read_symlink(it->path() / "exe", link_ec).string();
    if (link_ec) continue;
    if (target == wanted || target == wanted_deleted) found.push_back(pid);
  }
  return found;
}

void stop_running_copies(const fs::path& exe, std::chrono::milliseconds grace) {
  auto pids = find_running_copies(exe);
  if (pids.empty()) return;
  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  auto any_alive = [&] {
    for (pid_t pid : pids) {
      if (alive(pid)) return true;
    }
    return false;
  };
  // Polls each 50 ms, so the wait ends early once the whole list is gone.
  while (any_alive() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (pid_t pid : pids) {
    if (alive(pid)) ::kill(pid, SIGKILL);
  }
}

bool launch_detached(const fs::path& exe) {
  int fds[2];
  // Close-on-exec makes a successful exec close the write end by itself.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::setsid();
    if (::fork() != 0) _exit(0);  // the grandchild is nobody's zombie
    const std::string path = exe.string();
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    const int error = errno;
    (void)!::write(fds[1], &error, sizeof error);
    _exit(127);
  }
  ::close(fds[1]);
  ::waitpid(child, nullptr, 0);
  int error = 0;
  // End of file (0 bytes) means the exec went through; a full int is the errno of a failed one.
  // The parent's own write end has to be closed first, or the read would never end.
  const bool failed = ::read(fds[0], &error, sizeof error) == sizeof error;
  ::close(fds[0]);
  return !failed;
}

}  // namespace lumra::setup
