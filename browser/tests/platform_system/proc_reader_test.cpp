/*
 * Reads a fixture folder laid out like /proc, so results can be compared with exact numbers.
 * Processes 100, 101 and 102 form a chain of parent and child, and 999 does not exist. A missing
 * process is no exception: depending on the reader it gives no value, zero, default figures or an
 * empty name.
 */
#include "platform/system/proc_reader.hpp"

#include <gtest/gtest.h>

#include "fixture_path.hpp"

namespace lumra::platform::system {
namespace {

const std::filesystem::path kProc = testing::system_fixture("proc");

TEST(ProcReader, MeminfoGivesTotalAndAvailableInBytes) {
  auto memory = read_meminfo(kProc);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->total_bytes, 16318432ull * 1024);
  EXPECT_EQ(memory->available_bytes, 8159216ull * 1024);
  EXPECT_FALSE(read_meminfo(kProc / "missing"));
}

TEST(ProcReader, StatSurvivesParenthesesAndBlanksInTheName) {
  // The name itself holds ") s 1 (". Fields counted from the first closing parenthesis would give
  // parent 1; counted from the last one they give 101.
  auto stat = read_proc_stat(kProc, 102);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->ppid, 101);
  EXPECT_EQ(stat->user_ticks, 7u);
  EXPECT_EQ(stat->system_ticks, 3u);
  EXPECT_FALSE(read_proc_stat(kProc, 999));
}

TEST(ProcReader, PrivateMemoryFromRollupElseAnonymousResidentSize) {
  EXPECT_EQ(read_private_bytes(kProc, 100), (1000ull + 24000) * 1024);  // status ignored when rollup exists
  // Without a rollup the anonymous resident size stands in.
  EXPECT_EQ(read_private_bytes(kProc, 101), 51200ull * 1024);
  EXPECT_EQ(read_private_bytes(kProc, 999), 0u);
}

TEST(ProcReader, UsageConvertsTicksToHundredNanoseconds) {
  auto usage = read_process_usage(kProc, 100, 100);  // 300 ticks at 100 Hz = 3 s
  // 3 s at 10,000,000 units of 100 ns per second.
  EXPECT_EQ(usage.cpu_time, 30'000'000u);
  EXPECT_EQ(usage.private_bytes, 25000ull * 1024);
  EXPECT_EQ(read_process_usage(kProc, 999, 100), ProcessUsage{});
}

TEST(ProcReader, TreeHoldsTheRootThenItsDescendantsOnly) {
  EXPECT_EQ(read_process_tree(kProc, 100), (std::vector<int>{100, 101, 102}));
  // The parent, 100, is left out.
  EXPECT_EQ(read_process_tree(kProc, 101), (std::vector<int>{101, 102}));
  // A root that has vanished still comes first, alone.
  EXPECT_EQ(read_process_tree(kProc, 555), (std::vector<int>{555}));
}

TEST(ProcReader, ImageNameIsTheProgramFileLowerCased) {
  EXPECT_EQ(read_image_name(kProc, 100), "lumra");
  EXPECT_EQ(read_image_name(kProc, 101), "webkitwebprocess");  // " (deleted)" dropped
  EXPECT_EQ(read_image_name(kProc, 102), "evil ) s 1 (name");  // no exe link: the command name
  EXPECT_EQ(read_image_name(kProc, 999), "");
}

}  // namespace
}  // namespace lumra::platform::system
