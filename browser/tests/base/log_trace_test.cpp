/*
 * Checks the startup and performance trace lines, first as bare text and then as they arrive in
 * the log. The text functions get fixed numbers and are compared exactly. The fixture points the
 * process-wide log at a temporary file, where elapsed times vary and are matched as digits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "base/log.hpp"
#include "base/log_trace.hpp"
#include "support/temp_dir.hpp"

namespace lumra::base {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::read_file;

// The path is cleared before it is set because an earlier one would win. log() returns the whole
// file, so a test also notices lines it did not expect.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_log_path_for_testing();
    set_log_path(dir_ / "lumra.log");
  }
  void TearDown() override { reset_log_path_for_testing(); }
  std::string log() const { return read_file(dir_ / "lumra.log"); }
  TempDir dir_;
};

TEST(TraceText, StartupLineHasTwoBlanksBeforeTheStep) {
  EXPECT_EQ(startup_trace_text(5, "run: enter"), "startup: 5 ms  run: enter");
}

TEST(TraceText, PerfLineNamesTheStepThenTheMilliseconds) {
  EXPECT_EQ(perf_trace_text("read+normalize", 12), "perf store: read+normalize 12 ms");
}

TEST(TraceText, MillisecondsRoundDownAndNeverGoNegative) {
  const auto start = std::chrono::steady_clock::time_point{} + 10s;
  // 1999 microseconds hold one whole millisecond, so the result is 1. An end before the start
  // gives 0, where an unsigned result could otherwise wrap to a huge number.
  EXPECT_EQ(whole_ms_between(start, start + 1999us), 1u);
  EXPECT_EQ(whole_ms_between(start, start + 2s), 2000u);
  EXPECT_EQ(whole_ms_between(start, start - 5ms), 0u);
}

TEST_F(TraceTest, ADisabledStartupTraceWritesNothing) {
  startup_trace(StartupTrace{.enabled = false}, "run: enter");
  EXPECT_EQ(log(), "");
}

TEST_F(TraceTest, AnEnabledStartupTraceWritesAnInfoLine) {
  startup_trace(StartupTrace{.enabled = true}, "run: enter");
  EXPECT_TRUE(std::regex_match(log(), std::regex(R"(\[[^\]]+\] INFO  startup: \d+ ms  run: enter\r\n)"))) << log();
}

TEST_F(TraceTest, PerfTraceReportsEachStepAndTheTotal) {
  PerfTrace trace(true);
  trace.step("read+normalize");
  trace.step("session");
  trace.total();
  // The pattern must match the entire log, which fixes the order of the three lines and rules out
  // a fourth.
  const std::regex pattern(
      R"(\[[^\]]+\] INFO  perf store: read\+normalize \d+ ms\r\n)"
      R"(\[[^\]]+\] INFO  perf store: session \d+ ms\r\n)"
      R"(\[[^\]]+\] INFO  perf store: total \d+ ms\r\n)");
  EXPECT_TRUE(std::regex_match(log(), pattern)) << log();
}

TEST_F(TraceTest, ADisabledPerfTraceWritesNothing) {
  PerfTrace trace(false);
  trace.step("read+normalize");
  trace.total();
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace lumra::base
