/*
 * Checks machine and process figures in two ways: on the live system, where the tests assert
 * relations and names, and on fixture folders, where exact numbers are known. A LinuxFigures built
 * without arguments reads the running machine; one built from a FigureSources reads the paths and
 * the lock probe given there. The random source is tested at the end by comparing whole buffers.
 */
#include "platform/system/linux_figures.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture_path.hpp"
#include "platform/system/linux_processes.hpp"
#include "platform/system/os_random.hpp"

namespace lumra::platform::system {
namespace {

TEST(LinuxFigures, OurProcessTreeIncludesOurChildren) {
  LinuxFigures figures;
  LinuxProcesses processes;
  auto child = processes.spawn({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(child);
  auto tree = figures.process_tree();
  ASSERT_FALSE(tree.empty());
  // The root of the tree comes first; the child may stand anywhere after it, so it is searched
  // for.
  EXPECT_EQ(tree.front(), ::getpid());
  EXPECT_NE(std::find(tree.begin(), tree.end(), (*child)->pid()), tree.end());
  EXPECT_EQ(figures.process_image_name((*child)->pid()), "sleep");
  end_process(**child, std::chrono::milliseconds(1000));
}

TEST(LinuxFigures, LiveFiguresOfThisMachine) {
  LinuxFigures figures;
  auto memory = figures.memory();
  ASSERT_TRUE(memory);
  EXPECT_GT(memory->total_bytes, 0u);
  EXPECT_LE(memory->available_bytes, memory->total_bytes);
  EXPECT_GT(figures.process_usage(::getpid()).private_bytes, 0u);
  EXPECT_EQ(figures.process_image_name(::getpid()), "test_platform_system");
  // Pid 0 gives default figures, not an error.
  EXPECT_EQ(figures.process_usage(0), ProcessUsage{});
  EXPECT_GE(figures.logical_processors(), 1u);
}

TEST(LinuxFigures, SourcesAreSwappable) {
  FigureSources sources;
  sources.proc_root = testing::system_fixture("proc");
  sources.supply_root = testing::system_fixture("power/laptop_discharging");
  sources.platform_profile = testing::system_fixture("profile/low_power");
  LinuxFigures figures(sources);
  // The kernel's figure is in KiB: 16318432 * 1024 = 16710074368 bytes.
  EXPECT_EQ(figures.memory()->total_bytes, 16318432ull * 1024);
  EXPECT_EQ(figures.power(), (PowerStatus{PowerSource::battery, 57, true}));
  EXPECT_EQ(figures.process_image_name(101), "webkitwebprocess");
  // No lock probe: nobody can tell.
  EXPECT_EQ(figures.session_lock(), SessionLock::unknown);
  // The probe was added after figures was built, so a second object is made from the changed
  // sources.
  sources.session_lock = [] { return SessionLock::locked; };
  EXPECT_EQ(LinuxFigures(sources).session_lock(), SessionLock::locked);
}

TEST(OsRandom, FillsWithFreshBytes) {
  OsRandom random;
  std::vector<std::uint8_t> a(64), b(64);
  ASSERT_TRUE(random.fill(a));
  ASSERT_TRUE(random.fill(b));
  // Two equal 64-byte buffers would be a chance of one in 2^512.
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<std::uint8_t>(64, 0));
  std::vector<std::uint8_t> large(1 << 20);
  EXPECT_TRUE(random.fill(large));
  EXPECT_TRUE(random.fill({}));
}

}  // namespace
}  // namespace lumra::platform::system
