/*
 * Starts real programs through LinuxProcesses and checks what they received, what they returned
 * and how they ended. run() waits for the end and collects output, spawn() hands back a child to
 * wait for or signal, and start_detached() leaves the program to itself. A start that is refused
 * gives a failed result with a text. The tests rely on common commands such as printf, sleep and
 * sh.
 */
#include "platform/system/linux_processes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.hpp"

namespace lumra::platform::system {
namespace {

using namespace std::chrono_literals;

// Waits for a condition without a fixed sleep: polls until it holds or the
// limit passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  // The steady clock is not moved by changes of the system time. The condition is tested before
  // the deadline, so one that already holds succeeds even with a limit of zero.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A failed run is recorded and an empty RunResult returned, so the caller's checks go on without
// touching a missing value.
RunResult run_ok(const SpawnOptions& options, RunLimits limits = {}) {
  LinuxProcesses processes;
  auto result = processes.run(options, limits);
  EXPECT_TRUE(result) << (result ? "" : result.error());
  return result ? *result : RunResult{};
}

TEST(Processes, ArgumentsReachTheProgramUnchanged) {
  std::vector<std::string> args = {"[%s]",   "two words", "it's \"quoted\"", "$HOME `id`", "; rm -rf x", "*",
                                   "a\\b\\", "",          "   ",             "tab\there"};
  // printf repeats its format for each further argument, so each one arrives in its own brackets:
  // "two words" prints "[two words]" and "" prints "[]". Splitting or expansion by a shell would
  // change the text.
  auto result = run_ok({.program = "printf", .args = args});
  std::string expected;
  // Starts at 1 because args[0] is the format itself.
  for (std::size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]";
  EXPECT_EQ(result.output, expected);
  EXPECT_TRUE(result.status.success());
}

TEST(Processes, EnvironmentChangesApplyToTheChildOnly) {
  ::setenv("LUMRA_SYS_TEST_DROP", "x", 1);
  auto result = run_ok({.program = "env", .env = {{"LUMRA_SYS_TEST_SET", "a b=c"}, {"LUMRA_SYS_TEST_DROP", std::nullopt}}});
  // The newline in front ties the name to the start of a line, so at least one inherited variable
  // must be printed before it.
  EXPECT_NE(result.output.find("\nLUMRA_SYS_TEST_SET=a b=c\n"), std::string::npos);
  EXPECT_EQ(result.output.find("LUMRA_SYS_TEST_DROP"), std::string::npos);
  EXPECT_STREQ(std::getenv("LUMRA_SYS_TEST_DROP"), "x");
  ::unsetenv("LUMRA_SYS_TEST_DROP");
}

TEST(Processes, ExitCodesAndWorkingFolder) {
  testing::TempDir dir;
  auto result = run_ok({.program = "/bin/sh", .args = {"-c", "pwd; exit 3"}, .working_dir = dir.path()});
  EXPECT_EQ(result.status.code, 3);
  EXPECT_EQ(result.status.describe(), "exit code: 3");
  // The temporary path may lead through links, while the shell prints the real folder.
  EXPECT_EQ(result.output, std::filesystem::canonical(dir.path()).native() + "\n");
}

TEST(Processes, OutputIsCappedWhileTheChildRunsToItsEnd) {
  // Far more than a pipe holds: the child must not block on a full pipe.
  auto result = run_ok({.program = "head", .args = {"-c", "3000000", "/dev/zero"}}, {.max_output = 1000});
  EXPECT_TRUE(result.status.success());
  // Of 3,000,000 bytes 1000 are kept; the rest must still be read, as closing the pipe early would
  // make head fail.
  EXPECT_EQ(result.output.size(), 1000u);
  EXPECT_TRUE(result.truncated);
}

TEST(Processes, ErrorsAreDroppedUnlessMerged) {
  SpawnOptions options{.program = "/bin/sh", .args = {"-c", "echo out; echo err >&2"}};
  EXPECT_EQ(run_ok(options).output, "out\n");
  EXPECT_EQ(run_ok(options, {.merge_stderr = true}).output, "out\nerr\n");
}

TEST(Processes, RunPastItsTimeLimitIsKilledAndReported) {
  LinuxProcesses processes;
  auto started = std::chrono::steady_clock::now();
  auto result = processes.run({.program = "sleep", .args = {"30"}}, {.timeout = 200ms});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("did not finish"), std::string::npos);
  // The bound lies below the 30 s of the sleep, so a child that was waited out fails the test, yet
  // a slow machine has room.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(Processes, RefusesProgramsThatDependOnTheCurrentFolder) {
  LinuxProcesses processes;
  for (const char* program : {"./tool", "bin/tool", "", "no-such-program-lumra-xyz"}) {
    auto child = processes.spawn({.program = program});
    EXPECT_FALSE(child) << program;
  }
  auto missing = processes.spawn({.program = "/nonexistent/lumra-tool"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos);
  // Arguments are C strings for the kernel: this one would arrive as "a", so it is refused instead
  // of being cut.
  EXPECT_FALSE(processes.spawn({.program = "printf", .args = {std::string("a\0b", 3)}}));
}

TEST(Processes, ChildGetsNoDescriptorOfOurs) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  // A copy made by dup2 has no close-on-exec flag, and its fixed number lets the shell script ask
  // for it by name.
  ASSERT_EQ(::dup2(fd, 77), 77);
  auto result = run_ok({.program = "/bin/sh", .args = {"-c", "[ -e /proc/self/fd/77 ] && echo leaked || echo clean"}});
  EXPECT_EQ(result.output, "clean\n");
  ::close(77);
  ::close(fd);
}

TEST(Processes, SpawnedChildIsWaitedAndTerminated) {
  LinuxProcesses processes;
  auto child = processes.spawn({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(child);
  EXPECT_GT((*child)->pid(), 0);
  // Both calls give nothing while the child runs, and neither one ends it.
  EXPECT_FALSE((*child)->try_wait());
  EXPECT_FALSE((*child)->wait_for(20ms));
  (*child)->terminate();
  // This reaps the child. From then on the kernel may give its pid to another process, which a
  // late signal would hit.
  auto status = (*child)->wait();
  EXPECT_EQ(status.signal, 15);
  EXPECT_EQ(status.describe(), "signal: 15");
  // Once reaped, signals go nowhere and the status stays.
  (*child)->kill();
  EXPECT_EQ((*child)->try_wait(), status);
}

TEST(Processes, EndProcessKillsAChildThatIgnoresTheRequest) {
  testing::TempDir dir;
  auto ready = dir / "ready";
  LinuxProcesses processes;
  // The trap is set before the file is created, so once the file exists the shell surely ignores
  // TERM. Without that wait the request could arrive too early and end the shell with signal 15.
  auto child = processes.spawn(
      {.program = "/bin/sh", .args = {"-c", "trap '' TERM; : > \"$1\"; while :; do sleep 0.05; done", "sh", ready}});
  ASSERT_TRUE(child);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }));
  auto status = end_process(**child, 100ms);
  EXPECT_EQ(status.signal, 9);
}

TEST(Processes, DetachedProgramRunsOnItsOwn) {
  testing::TempDir dir;
  auto mark = dir / "it ran";
  LinuxProcesses processes;
  // "sh" becomes $0 and the path $1, so the blank in the file name does no harm. There is no child
  // to wait for; the file's content is the sign, and it is polled until not empty because the
  // shell creates the file before echo writes.
  ASSERT_TRUE(processes.start_detached({.program = "/bin/sh", .args = {"-c", "echo $$ > \"$1\"", "sh", mark}}));
  EXPECT_TRUE(eventually([&] { return !testing::read_file(mark).empty(); }));
  EXPECT_FALSE(processes.start_detached({.program = "no-such-program-lumra-xyz"}));
}

TEST(Processes, OwnExecutableIsThisTestProgram) {
  LinuxProcesses processes;
  auto self = processes.own_executable();
  ASSERT_TRUE(self);
  // Renaming the test binary breaks this check.
  EXPECT_EQ(self->filename(), "test_platform_system");
  EXPECT_TRUE(self->is_absolute());
}

}  // namespace
}  // namespace lumra::platform::system
