/*
 * Follows the run.marker file through its life at program start: building the text, reading it
 * back, and replacing a marker that an earlier run left behind. mark_run_started returns the
 * previous marker if a readable one existed, then leaves the new one in its place. Trouble with
 * the marker is logged or ignored and is not thrown at the caller.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/run_marker.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(RunMarker, IsWrittenCompactInMemberOrder) {
  EXPECT_EQ(run_marker_text({4242, 1700000000, "1.2"}), R"({"pid":4242,"started":1700000000,"version":"1.2"})");
  // The start time cannot be known exactly, so it gets only a lower bound, while the process id is
  // compared with the real one.
  const RunMarker now = current_run_marker();
  EXPECT_EQ(now.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_GT(now.started, 1700000000u);
  EXPECT_EQ(now.version, "1.2");
}

// The readable texts all carry the same three values, so one expected marker serves them all.
// Member order and unknown members do not matter, but a missing, repeated or surplus value makes
// the marker unreadable. Each case overwrites the same file.
TEST(RunMarker, ReaderAcceptsObjectAndArrayFormsOnly) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "run.marker";
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {R"({"pid":1,"started":2,"version":"1.2"})", true},
      {R"({"version":"1.2","extra":[{}],"started":2,"pid":1})", true},
      {R"([1, 2, "1.2"])", true},
      {R"({"pid":1,"started":2})", false},
      {R"([1, 2])", false},
      {R"([1, 2, "1.2", 4])", false},
      {R"({"pid":1,"pid":1,"started":2,"version":"1.2"})", false},
      {R"({"pid":-1,"started":2,"version":"1.2"})", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) {
    write_file(file, c.text);
    auto marker = read_run_marker(dir.path());
    EXPECT_EQ(marker.has_value(), c.readable) << c.text;
    // Dereferencing an empty optional is undefined, so the values are compared only when something
    // was read.
    if (marker) {
      EXPECT_EQ(*marker, (RunMarker{1, 2, "1.2"})) << c.text;
    }
  }
}

// The profile folder does not exist beforehand, so the call has to create the whole path. The
// empty result means that no earlier run was found.
TEST(RunMarker, FirstStartLeavesAMarkerAndLogsNothing) {
  testing::TempDir dir;
  testing::LogCapture log;
  const fs::path profile = dir.path() / "profiles" / "work";
  EXPECT_FALSE(mark_run_started(profile, "work", {77, 5, "1.2"}));
  EXPECT_EQ(read_file(profile / "run.marker"), R"({"pid":77,"started":5,"version":"1.2"})");
  EXPECT_EQ(log.text(), "");
}

// The old marker must be read before it is overwritten, or its pid and version would be lost to
// the warning and to the caller.
TEST(RunMarker, AMarkerLeftBehindIsReportedAndReplaced) {
  testing::TempDir dir;
  testing::LogCapture log;
  write_file(dir.path() / "run.marker", R"({"pid":31337,"started":1,"version":"1.1"})");
  auto previous = mark_run_started(dir.path(), "default", {77, 5, "1.2"});
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->pid, 31337u);
  EXPECT_NE(log.text().find("WARN  найден маркер незавершённого запуска профиля default: pid 31337, версия 1.1"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(read_run_marker(dir.path()), (RunMarker{77, 5, "1.2"}));
}

// Unlike a readable leftover, garbage produces no warning, and it does not stop the new marker
// from being written.
TEST(RunMarker, ABrokenMarkerCountsAsNoneAndIsOverwritten) {
  testing::TempDir dir;
  testing::LogCapture log;
  write_file(dir.path() / "run.marker", "garbage");
  EXPECT_FALSE(mark_run_started(dir.path(), "default", {77, 5, "1.2"}));
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(read_run_marker(dir.path()));
}

TEST(RunMarker, WriteFailureIsAWarning) {
  testing::TempDir dir;
  testing::LogCapture log;
  // A filled folder holds the marker's name, so it can be neither read as a marker nor replaced by
  // a file. The result is therefore empty, and the warning gives the full path instead of the
  // profile id.
  fs::create_directory(dir.path() / "run.marker");
  write_file(dir.path() / "run.marker" / "x", "");
  EXPECT_FALSE(mark_run_started(dir.path(), "default", {77, 5, "1.2"}));
  EXPECT_NE(log.text().find("WARN  не удалось записать маркер запуска профиля " + (dir.path() / "run.marker").string()),
            std::string::npos)
      << log.text();
}

}  // namespace
}  // namespace lumra::storage
