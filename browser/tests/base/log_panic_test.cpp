/*
 * Checks how a thrown value becomes panic text, and that a process dying from an uncaught
 * exception first leaves a panic line and a backtrace in the log. The PanicInfo tests stay
 * in-process and feed captured exceptions to describe_exception. The death tests install the hook
 * in a forked child, let it die, and then read the log file from the parent. That works because
 * the fixture sets the log path before the fork, so both processes use the same file.
 */
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "base/log_panic.hpp"
#include "support/temp_dir.hpp"

namespace lumra::base {
namespace {

// The dying child's core dump would only cost time and disk.
void no_core_dump() { prctl(PR_SET_DUMPABLE, 0); }

using testing::TempDir;
using testing::read_file;

// The returned pointer keeps the exception alive after the handler ends. A thrower that returns
// normally gives null, which describe_exception reports as an unknown panic.
std::exception_ptr capture(auto&& thrower) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(PanicInfo, TextPayloadsGiveTheirText) {
  EXPECT_EQ(describe_exception(capture([] { throw std::runtime_error("сбой"); })).message, "сбой");
  EXPECT_EQ(describe_exception(capture([] { throw "константа"; })).message, "константа");
  EXPECT_EQ(describe_exception(capture([] { throw std::string("строка"); })).message, "строка");
}

TEST(PanicInfo, OtherPayloadsAreAnUnknownPanic) {
  EXPECT_EQ(describe_exception(capture([] { throw 42; })).message, "неизвестная паника");
  EXPECT_EQ(describe_exception(nullptr).message, "неизвестная паника");
  EXPECT_FALSE(describe_exception(capture([] { throw 42; })).location.has_value());
}

TEST(PanicInfo, APanicRecordsFileLineAndColumn) {
  // The panic call must stay on the line directly below this one, or the expected number is wrong.
  const int line = __LINE__ + 1;
  const PanicInfo info = describe_exception(capture([] { panic("не удалось создать окно"); }));
  EXPECT_EQ(info.message, "не удалось создать окно");
  ASSERT_TRUE(info.location.has_value());
  EXPECT_NE(info.location->find("log_panic_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
      << *info.location;
}

class PanicLogTest : public ::testing::Test {
 protected:
  // The log path is shared by the whole process and a second set is ignored, so an earlier path
  // has to be cleared before this test's own can take effect.
  void SetUp() override {
    reset_log_path_for_testing();
    set_log_path(dir_ / "lumra.log");
  }
  void TearDown() override { reset_log_path_for_testing(); }
  TempDir dir_;
};

TEST_F(PanicLogTest, TheHookBodyWritesThePanicLineAndABacktrace) {
  // Calling the body directly checks the written text without ending the process.
  panic_hook_body("сбой", "src/x.cpp:1:2");
  const std::string log = read_file(dir_ / "lumra.log");
  EXPECT_NE(log.find("] ERROR ПАНИКА v1.3.2: сбой | src/x.cpp:1:2\r\n"), std::string::npos) << log;
  // The "0: " proves that at least one frame follows the heading.
  EXPECT_NE(log.find("] ERROR backtrace:\r\n  0: "), std::string::npos) << log;
}

TEST_F(PanicLogTest, AnExceptionEscapingAThreadIsLoggedBeforeTheProgramAborts) {
  // The fast style goes on from the fork with the current dir_. The threadsafe style would start
  // the test afresh in the child, with a different temporary folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  // An exception that leaves a thread's function calls std::terminate, so join does not get to
  // return. The empty pattern accepts whatever the child prints; what matters is read from the log
  // afterwards.
  EXPECT_DEATH(
      {
        no_core_dump();
        install_panic_hook();
        std::thread([] { throw std::runtime_error("сбой в потоке"); }).join();
      },
      "");
  const std::string log = read_file(dir_ / "lumra.log");
  EXPECT_NE(log.find("] ERROR ПАНИКА v1.3.2: сбой в потоке | место неизвестно\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ERROR backtrace:\r\n"), std::string::npos) << log;
}

TEST_F(PanicLogTest, APanicEscapingMainIsLoggedWithItsLocation) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The noexcept lambda turns the escaping panic into std::terminate. Without it the death test
  // macro would catch the exception itself and the hook would not run.
  EXPECT_DEATH(
      {
        no_core_dump();
        install_panic_hook();
        []() noexcept { panic("не удалось инициализировать браузер"); }();
      },
      "");
  const std::string log = read_file(dir_ / "lumra.log");
  EXPECT_NE(log.find("ПАНИКА v1.3.2: не удалось инициализировать браузер | "), std::string::npos) << log;
  EXPECT_NE(log.find("log_panic_test.cpp:"), std::string::npos) << log;
}

// No exception is active here, so the hook has nothing to describe and must fall back to the same
// text as for a null pointer.
TEST_F(PanicLogTest, TerminateWithoutAnExceptionIsAnUnknownPanic) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(
      {
        no_core_dump();
        install_panic_hook();
        std::terminate();
      },
      "");
  EXPECT_NE(read_file(dir_ / "lumra.log").find("ПАНИКА v1.3.2: неизвестная паника | место неизвестно"),
            std::string::npos);
}

}  // namespace
}  // namespace lumra::base
