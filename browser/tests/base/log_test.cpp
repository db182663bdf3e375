/*
 * Checks the log from the text of one line up to the rotation of whole files. The LogLine tests
 * pass fixed instants to format_log_line, so their expected text is exact. The LogPathTest tests
 * write through the process-wide log path to a temporary folder and read the file back. The
 * rotation tests need no path to be set: they lay out files by hand, call rotate_log once and look
 * at what was moved.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "support/temp_dir.hpp"

namespace lumra::base {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// The date alone has day precision; adding the seconds gives an instant counted from 1970 in UTC,
// with no time zone involved.
std::chrono::system_clock::time_point utc(std::chrono::year_month_day day, std::chrono::seconds time_of_day) {
  return sys_days{day} + time_of_day;
}

// Splits at CR LF and drops the terminators. A final terminator adds no empty entry, so the result
// size equals the number of written lines, while an unterminated rest is kept as a last entry:
// "a\r\nb" gives "a" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Level names are padded to five characters and followed by one blank. The dot does not match line
// breaks, so a line holding a stray CR or LF fails the match.
const std::regex kLinePattern(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}Z\] (INFO |WARN |ERROR) .*$)");

// The path is global state and the first one set stays, so it is cleared on both sides of each
// test to keep the tests independent of their order.
class LogPathTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_log_path_for_testing(); }
  void TearDown() override { reset_log_path_for_testing(); }
  TempDir dir_;
};

TEST(LogLine, InfoAndWarnAreFollowedByTwoBlanksErrorByOne) {
  const auto epoch = std::chrono::system_clock::time_point{};
  EXPECT_EQ(format_log_line(LogLevel::Info, "текст", epoch), "[1970-01-01 00:00:00Z] INFO  текст\r\n");
  EXPECT_EQ(format_log_line(LogLevel::Warn, "w", epoch), "[1970-01-01 00:00:00Z] WARN  w\r\n");
  EXPECT_EQ(format_log_line(LogLevel::Error, "e", epoch), "[1970-01-01 00:00:00Z] ERROR e\r\n");
}

TEST(LogLine, TimeIsUtcWithZeroPaddedFields) {
  using namespace std::chrono;
  EXPECT_EQ(format_log_line(LogLevel::Info, "x", utc(2024y / February / 29d, 23h + 59min + 59s)),
            "[2024-02-29 23:59:59Z] INFO  x\r\n");
  // The 999 ms are cut off, not rounded up, so the second stays 05.
  EXPECT_EQ(format_log_line(LogLevel::Info, "x", utc(2001y / January / 2d, 3h + 4min + 5s) + 999ms),
            "[2001-01-02 03:04:05Z] INFO  x\r\n");
}

TEST(LogLine, InstantsBefore1970AreWrittenAsTheEpoch) {
  // Two days before the epoch are clamped to it, rather than printed as a 1969 date.
  const auto before = std::chrono::system_clock::time_point{} - std::chrono::hours(48);
  EXPECT_EQ(format_log_line(LogLevel::Warn, "x", before), "[1970-01-01 00:00:00Z] WARN  x\r\n");
}

TEST(LogLine, TextWithLineBreaksIsKeptUnchanged) {
  const auto epoch = std::chrono::system_clock::time_point{};
  // Text is not escaped, so one entry can span several lines of the file, and split_lines would
  // count this one as two.
  EXPECT_EQ(format_log_line(LogLevel::Error, "a\r\nb", epoch), "[1970-01-01 00:00:00Z] ERROR a\r\nb\r\n");
}

TEST_F(LogPathTest, LinesBeforeTheLogPathIsSetAppearNowhere) {
  // The line is dropped, not held back until a path is known, which the search for its text below
  // confirms.
  write_log_line(LogLevel::Info, "потерянная строка");
  EXPECT_EQ(log_path(), nullptr);
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  ASSERT_TRUE(set_log_path(dir_ / "lumra.log"));
  log_info("первая");
  const std::string text = read_file(dir_ / "lumra.log");
  EXPECT_EQ(text.find("потерянная"), std::string::npos);
  EXPECT_NE(text.find("INFO  первая\r\n"), std::string::npos);
}

TEST_F(LogPathTest, TheFirstPathWinsASecondSetIsIgnored) {
  ASSERT_TRUE(set_log_path(dir_ / "a.log"));
  // The refusal is reported as false, and the file for the second path must not appear even after
  // a write.
  EXPECT_FALSE(set_log_path(dir_ / "b.log"));
  log_warn("x");
  EXPECT_TRUE(fs::exists(dir_ / "a.log"));
  EXPECT_FALSE(fs::exists(dir_ / "b.log"));
}

TEST_F(LogPathTest, WrittenLinesCarryTheCurrentTimeInTheLineFormat) {
  ASSERT_TRUE(set_log_path(dir_ / "lumra.log"));
  log_info("один");
  log_warn("два");
  log_error("три");
  const auto lines = split_lines(read_file(dir_ / "lumra.log"));
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, kLinePattern)) << line;
  EXPECT_TRUE(lines[0].ends_with("] INFO  один"));
  EXPECT_TRUE(lines[1].ends_with("] WARN  два"));
  EXPECT_TRUE(lines[2].ends_with("] ERROR три"));
}

TEST_F(LogPathTest, TheFileIsPrivateToTheUser) {
  ASSERT_TRUE(set_log_path(dir_ / "lumra.log"));
  log_info("x");
  // The mask drops the set-id and sticky bits, leaving the nine access bits to be compared with
  // read and write for the owner, 0600.
  EXPECT_EQ(fs::status(dir_ / "lumra.log").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogPathTest, LinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(set_log_path(dir_ / "lumra.log"));
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each line carries 100 extra characters, so that writes which mix have more room to show
      // up.
      for (int i = 0; i < kLines; ++i) log_info("поток " + std::to_string(t) + " строка " + std::to_string(i) + " " + std::string(100, 'x'));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = split_lines(read_file(dir_ / "lumra.log"));
  // 8 threads with 200 lines each give 1600. A lost line changes this count, and a line that was
  // cut into breaks either the count or the pattern.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, kLinePattern)) << line;
}

TEST_F(LogPathTest, AMissingFolderLosesTheLineSilently) {
  // Setting the path succeeds although the folder is absent; the write is what fails, and it
  // neither throws nor creates the folder.
  ASSERT_TRUE(set_log_path(dir_ / "gone" / "lumra.log"));
  log_info("x");
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// The number goes after the full name, so ".log" is kept and not replaced.
TEST(LogRotation, NumberedCopiesAppendTheNumber) {
  EXPECT_EQ(numbered_log_path("/d/logs/lumra.log", 1), fs::path("/d/logs/lumra.log.1"));
  EXPECT_EQ(numbered_log_path("/d/logs/lumra.log", 3), fs::path("/d/logs/lumra.log.3"));
}

// The limit is exclusive: 1,000,000 bytes stay in place and 1,000,001 are rotated. Below it the
// existing copies must not move either.
TEST(LogRotation, ExactlyOneMillionBytesIsNotRotated) {
  TempDir dir;
  const fs::path log = dir / "lumra.log";
  write_file(log, std::string(1'000'000, 'a'));
  write_file(numbered_log_path(log, 1), "one");
  rotate_log(log);
  EXPECT_EQ(fs::file_size(log), 1'000'000u);
  EXPECT_EQ(read_file(numbered_log_path(log, 1)), "one");
  EXPECT_FALSE(fs::exists(numbered_log_path(log, 2)));
}

// The log becomes copy 1, copy 1 becomes 2, copy 2 becomes 3, and the old copy 3 is lost. The
// moves have to run from the highest number down, or a copy would be overwritten before it had
// moved on.
TEST(LogRotation, OneByteMoreShiftsTheCopiesAndDropsCopyThree) {
  TempDir dir;
  const fs::path log = dir / "lumra.log";
  write_file(log, std::string(1'000'001, 'a'));
  write_file(numbered_log_path(log, 1), "one");
  write_file(numbered_log_path(log, 2), "two");
  write_file(numbered_log_path(log, 3), "three");
  rotate_log(log);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(fs::file_size(numbered_log_path(log, 1)), 1'000'001u);
  EXPECT_EQ(read_file(numbered_log_path(log, 2)), "one");
  EXPECT_EQ(read_file(numbered_log_path(log, 3)), "two");
  EXPECT_FALSE(fs::exists(numbered_log_path(log, 4)));
}

// Copy 3 disappears although there is no copy 2 to take its place, and the log still moves to copy
// 1. A failed rename in the middle must therefore not end the rotation.
TEST(LogRotation, MissingCopiesDoNotStopTheLaterSteps) {
  TempDir dir;
  const fs::path log = dir / "lumra.log";
  write_file(log, std::string(1'000'001, 'a'));
  write_file(numbered_log_path(log, 3), "three");
  rotate_log(log);
  EXPECT_EQ(fs::file_size(numbered_log_path(log, 1)), 1'000'001u);
  EXPECT_FALSE(fs::exists(numbered_log_path(log, 2)));
  EXPECT_FALSE(fs::exists(numbered_log_path(log, 3)));
}

TEST(LogRotation, AMissingLogIsLeftAlone) {
  TempDir dir;
  rotate_log(dir / "lumra.log");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace lumra::base
