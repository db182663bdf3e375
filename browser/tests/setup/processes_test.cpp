/*
 * Starts real child processes from copies of the system's sleep program and checks that they are
 * found and stopped by executable path. Each child is forked by start, awaited with shows_up until
 * the search sees it, and reaped with ended. The launch test uses a small shell script that leaves
 * a marker file as proof that it ran.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "setup/processes.hpp"
#include "support/temp_dir.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;

pid_t start(const fs::path& program) {
  const pid_t pid = ::fork();
  // The argument 60 makes a forgotten child end by itself after a minute. If exec fails, _exit
  // leaves the child at once, without running the test program's exit handlers.
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// True once the child has ended, within a generous limit.
bool ended(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // waitpid returns 0 while the child runs and its pid once it has ended, which also reaps it. A
    // second call for the same pid would therefore wait out the limit and return false.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Between fork and exec the child still runs the test program's image, so a single search right
// after start could miss it.
bool shows_up(const fs::path& exe, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    auto pids = find_running_copies(exe);
    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(SetupProcesses, StopsCopiesOfThatPathOnlyWhateverTheirName) {
  testing::TempDir dir;
  const fs::path sleep_path = fs::exists("/usr/bin/sleep") ? fs::path("/usr/bin/sleep") : fs::path("/bin/sleep");
  const fs::path ours = dir / "lumra";
  fs::copy_file(sleep_path, ours);
  fs::permissions(ours, fs::perms(0755));
  const fs::path same_name_elsewhere = dir / "elsewhere";
  fs::create_directories(same_name_elsewhere);
  fs::copy_file(sleep_path, same_name_elsewhere / "lumra");

  const pid_t target = start(ours);
  const pid_t other = start(same_name_elsewhere / "lumra");
  ASSERT_TRUE(shows_up(ours, target));
  ASSERT_TRUE(shows_up(same_name_elsewhere / "lumra", other));
  EXPECT_EQ(find_running_copies(ours), std::vector<pid_t>{target});

  stop_running_copies(ours);
  EXPECT_TRUE(ended(target));
  // Zero means the child exists and has not ended.
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "a program of the same name elsewhere was stopped";

  // A copy whose file was replaced since it started is still found.
  const pid_t replaced = start(ours);
  ASSERT_TRUE(shows_up(ours, replaced));
  // The process keeps running from the unlinked file, though the path no longer names anything.
  fs::remove(ours);
  EXPECT_EQ(find_running_copies(ours), std::vector<pid_t>{replaced});
  stop_running_copies(ours);
  EXPECT_TRUE(ended(replaced));

  ::kill(other, SIGKILL);
  EXPECT_TRUE(ended(other));
}

TEST(SetupProcesses, LaunchReportsAProgramThatCannotStart) {
  testing::TempDir dir;
  EXPECT_FALSE(launch_detached(dir / "missing"));
  const fs::path marker = dir / "started";
  const fs::path script = dir / "program";
  testing::write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(script, fs::perms(0755));
  EXPECT_TRUE(launch_detached(script));
  // A successful launch does not wait for the script to finish, so the marker may appear later.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace lumra::setup
