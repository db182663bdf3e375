/*
 * Finds a test's processes by scanning /proc for command lines that contain a path inside its
 * folder, leaving out zombies. Waiting and killing both build on that scan.
 */
#include "support/live_processes.hpp"

#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "support/temp_dir.hpp"

namespace lumra::testing {

namespace fs = std::filesystem;

bool process_alive(pid_t pid) {
  const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
  // The command name stands in parentheses and may itself hold spaces or ')', so the state letter
  // is two past the last one: Z in "7 (a) b) Z 1".
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<pid_t> processes_naming(const fs::path& folder) {
  // Joining an empty name adds a trailing slash, so /tmp/a does not match a command line naming
  // /tmp/ab/x.
  const std::string inside = (folder / "").string();
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (read_file(entry.path() / "cmdline").find(inside) != std::string::npos && process_alive(pid))
      found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> processes_naming_after(const fs::path& folder, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<pid_t> left = processes_naming(folder);
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = processes_naming(folder);
  }
  return left;
}

std::vector<pid_t> end_leftovers(const fs::path& folder) {
  const std::vector<pid_t> left = processes_naming(folder);
  for (const pid_t pid : left) (void)::kill(pid, SIGKILL);
  return left;
}

}  // namespace lumra::testing
