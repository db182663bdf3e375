// A second start in a real process: this test program runs itself again as
// the second start of a profile whose instance this process holds.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "main/command_line.hpp"
#include "main/instance/handoff_listener.hpp"
#include "main/instance/second_instance.hpp"
#include "support/temp_dir.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace lumra::instance {
namespace {

using namespace std::chrono_literals;

// The folder and the log file reach the child through these two variables, which also mark it as
// the child.
constexpr const char* kDirVar = "LUMRA_TEST_SECOND_DIR";
constexpr const char* kLogVar = "LUMRA_TEST_SECOND_LOG";
// Has to match the suite and test name below. Otherwise the filter selects nothing and the child
// ends without handing anything over.
constexpr const char* kChildTest = "SecondProcessChild.HandsOverAndEnds";

// The child's whole life: what the entry does for a second start.
TEST(SecondProcessChild, HandsOverAndEnds) {
  // In an ordinary run of the whole program the variables are unset, and the test skips itself.
  const char* dir = std::getenv(kDirVar);
  const char* log_file = std::getenv(kLogVar);
  if (!dir || !log_file) GTEST_SKIP() << "runs only as the child of SecondProcessTest";

  // The same arguments as in the parent give the same key. With another key this claim would be
  // the first of its kind and the role check would fail.
  const std::string key = instance_key("/data/Lumra", "work", false);
  InstanceClaim claim = claim_instance(dir, key);
  ASSERT_EQ(claim.role, InstanceRole::second);
  const std::optional<std::string> address = entry::accept_cli_url("  https://example.org/handed  ");
  std::ofstream log(log_file, std::ios::app);
  const HandoffReply reply = hand_over_to_running(
      {socket_path_for(dir, key), "work", "work", {address.value_or("")}},
      [&](LogLevel level, std::string_view text) { log << log_level_name(level) << " " << text << "\n"; },
      [](const MessageBoxRequest& box) { ADD_FAILURE() << "unexpected box: " << box.text; });
  EXPECT_TRUE(reply.address_taken);
  EXPECT_TRUE(reply.window_shown);
}

TEST(SecondProcessTest, ASecondStartHandsItsAddressToTheRunningInstanceAndExitsZero) {
  lumra::testing::TempDir dir;
  const std::string key = instance_key("/data/Lumra", "work", false);
  InstanceClaim first = claim_instance(dir.path(), key);
  ASSERT_TRUE(first.lock);

  // Both are declared before the listener, whose handler refers to them, and so outlive it.
  std::mutex mutex;
  std::vector<std::string> opened;
  auto listener = HandoffListener::start(
      *first.lock, &entry::accept_cli_url,
      {[] { return true; },
       [&](std::string url) {
         std::lock_guard lock(mutex);
         opened.push_back(std::move(url));
       }},
      default_listener_options({}));
  ASSERT_TRUE(listener);

  const std::string log_file = (dir.path() / "child.log").string();
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kDirVar) + "=" + dir.path().string());
  env_text.push_back(std::string(kLogVar) + "=" + log_file);
  std::vector<char*> envp;
  // The pointers are taken only once env_text is complete. Another push_back could move the
  // strings and leave earlier pointers dangling.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Resolves to the running test program, whatever path or folder it was started from.
  std::string self = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + kChildTest;
  char* argv[] = {self.data(), filter.data(), nullptr};

  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + 60s;
  pid_t done = 0;
  // waitpid returns 0 while the child is still running, so this polls every 5 ms until it ends or
  // 60 seconds have passed.
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  // A child that hangs is killed and then waited for, so no process is left behind when the test
  // fails.
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the second start did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  // Zero means that no expectation failed in the child, but a skipped test exits with zero as
  // well. The checks of the opened address and the log below prove that the hand-over took place.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  {
    // The listener is still running at this point, so the list is read under the lock.
    std::lock_guard lock(mutex);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/handed"}));
  }
  EXPECT_EQ(lumra::testing::read_file(log_file),
            "WARN второй экземпляр профиля work: ссылка передана=true, показано открытое окно, выход\n");
}

}  // namespace
}  // namespace lumra::instance
