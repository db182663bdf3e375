/*
 * Feeds download events into the list and looks at where they show: the rows in the state, the
 * host's push count and the copies handed over for saving. The fixture owns the host, runtime,
 * clock and state, so successive start() and report() calls in one test build on each other. A
 * report finds its row by id, so a started or blocked event has to come first for it to change the
 * list. Time moves when a test advances the fake clock, which makes finish times and push
 * intervals exact.
 */
#include "downloads/list_updates.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "downloads/fakes.hpp"
#include "downloads/interruptions.hpp"

namespace lumra::downloads {
namespace {

using namespace std::chrono_literals;
using testing::FakeControl;
using testing::RecordingHost;

struct ListUpdates : ::testing::Test {
  DownloadsEnv env(bool bubble = false) { return DownloadsEnv{host, runtime, clock, bubble}; }
  void start(std::uint64_t id, bool bubble = false) {
    auto e = env(bubble);
    on_download_started(state, e, {"https://h/f/" + std::to_string(id) + ".bin", "/d/" + std::to_string(id) + ".bin", id, 3});
  }
  void report(const DownloadState& s) {
    auto e = env();
    on_download_state(state, e, s);
  }

  // In milliseconds, while rows keep whole seconds: this value becomes 1'700'000'000 in a row.
  base::FakeClock clock{1'700'000'000'000};
  RecordingHost host;
  DownloadRuntime runtime;
  DownloadsState state;
};

TEST_F(ListUpdates, StartedAppendsSavesAndPushesAtOnce) {
  start(5);
  ASSERT_EQ(state.list.size(), 1u);
  const DlEntry& d = state.list[0];
  // Until a report arrives the size is unknown, hence -1, and the finish time is 0.
  EXPECT_EQ(d, (DlEntry{5, "https://h/f/5.bin", "5.bin", "/d/5.bin", 0, -1, 0, "progress", "", 3, 1'700'000'000, 0}));
  EXPECT_EQ(host.pushes, 1);
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0], state.list);
  EXPECT_FALSE(state.bubble);
}

TEST_F(ListUpdates, BubbleStyleShowsTheStrip) {
  start(5, true);
  EXPECT_EQ(state.bubble, 5u);
  EXPECT_EQ(host.relayouts, 1);
}

TEST_F(ListUpdates, NameFallsBackToTheAddress) {
  auto e = env();
  // With an empty path the name comes from the address, after its last slash.
  on_download_started(state, e, {"https://h/get/file.zip", "", 1, 0});
  EXPECT_EQ(state.list[0].name, "file.zip");
}

TEST(FileLabel, IsThePartAfterTheLastSlash) {
  EXPECT_EQ(file_label_from_url("https://dl.test/files/report.pdf"), "report.pdf");
  EXPECT_EQ(file_label_from_url("report.pdf"), "report.pdf");
  EXPECT_EQ(file_label_from_url("https://dl.test/files/"), "");
}

TEST_F(ListUpdates, BlockedIsListedButNotSaved) {
  auto e = env();
  on_download_blocked(state, e, {"https://h/x.exe", "/d/x.exe", "исполняемый файл .exe", 2, 3});
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_EQ(state.list[0].state, "blocked");
  EXPECT_EQ(state.list[0].reason, "исполняемый файл .exe");
  EXPECT_TRUE(host.saved.empty());
  EXPECT_EQ(host.pushes, 1);
}

// The first sample is taken whole because the old speed is 0. After that the old value weighs
// three parts in four: (3 * 100 + 200) / 4 = 125. A sample of 0 leaves 125 standing instead of
// pulling it down to 93.
TEST_F(ListUpdates, SpeedIsSmoothed) {
  start(1);
  report({"progress", 1, 10, 100, 100});
  EXPECT_EQ(state.list[0].speed, 100u);
  report({"progress", 1, 20, 100, 200});
  EXPECT_EQ(state.list[0].speed, 125u);
  report({"progress", 1, 30, 100, 0});
  EXPECT_EQ(state.list[0].speed, 125u);
  EXPECT_EQ(smoothed_speed(UINT64_MAX, UINT64_MAX), UINT64_MAX / 4);
}

TEST_F(ListUpdates, CompletedTakesTheTotalAndForgetsTheOperation) {
  start(1);
  runtime.live.insert(1, {std::make_shared<FakeControl>(), "/d/1.bin"});
  report({"progress", 1, 490, 500, 10});
  clock.advance(5s);
  // The report still says 490 bytes; completion sets the row to the total of 500. The two saves
  // are the start and the end, as plain progress does not save.
  report({"completed", 1, 490, 500, 0});
  const DlEntry& d = state.list[0];
  EXPECT_EQ(d.state, "completed");
  EXPECT_EQ(d.bytes, 500u);
  EXPECT_EQ(d.speed, 0u);
  EXPECT_EQ(d.finished, 1'700'000'005u);
  EXPECT_FALSE(runtime.live.contains(1));
  EXPECT_EQ(host.saved.size(), 2u);
  // A second end report changes neither the time nor the file.
  clock.advance(5s);
  report({"completed", 1, 500, 500, 0});
  EXPECT_EQ(state.list[0].finished, 1'700'000'005u);
  EXPECT_EQ(host.saved.size(), 2u);
}

TEST_F(ListUpdates, AnInterruptionKeepsItsReasonOnTheRowAndInTheFile) {
  start(1);
  // The report has no field for a reason, so it must be noted under the same id before the report
  // arrives.
  note_interruption(1, "на диске не осталось места");
  report({"interrupted", 1, 10, 500, 0});
  EXPECT_EQ(state.list[0].state, "interrupted");
  EXPECT_EQ(state.list[0].reason, "на диске не осталось места");
  ASSERT_FALSE(host.saved.empty());
  EXPECT_EQ(host.saved.back()[0].reason, "на диске не осталось места");
}

TEST_F(ListUpdates, ProgressNeverOverridesPausedOrEnds) {
  start(1);
  report({"paused", 1, 5, 10, 0});
  EXPECT_EQ(state.list[0].state, "paused");
  EXPECT_EQ(host.saved.size(), 2u);
  // A progress report can trail behind a pause or an end, so it must not bring the row back to
  // running.
  report({"progress", 1, 6, 10, 7});
  EXPECT_EQ(state.list[0].state, "paused");
  report({"interrupted", 1, 6, 10, 0});
  report({"progress", 1, 7, 10, 0});
  EXPECT_EQ(state.list[0].state, "interrupted");
}

TEST_F(ListUpdates, PausedReportKeepsBlocked) {
  auto e = env();
  on_download_blocked(state, e, {"https://h/x.exe", "/d/x.exe", "r", 2, 3});
  report({"paused", 2, 0, -1, 0});
  EXPECT_EQ(state.list[0].state, "blocked");
}

// The start pushes at 0 ms. Progress at 100 and 200 ms is held back and at 300 ms goes out; the
// end at 310 ms goes out although only 10 ms have passed.
TEST_F(ListUpdates, ProgressPushesAreThrottledEndStatesAreNot) {
  start(1);
  const int after_start = host.pushes;
  clock.advance(100ms);
  report({"progress", 1, 1, 100, 0});
  clock.advance(100ms);
  report({"progress", 1, 2, 100, 0});
  EXPECT_EQ(host.pushes, after_start);  // 200 ms after the start's push
  clock.advance(100ms);
  report({"progress", 1, 3, 100, 0});
  EXPECT_EQ(host.pushes, after_start + 1);
  clock.advance(10ms);
  report({"completed", 1, 100, 100, 0});
  EXPECT_EQ(host.pushes, after_start + 2);
}

TEST_F(ListUpdates, ReportForAnUnknownIdOnlyPushes) {
  report({"completed", 99, 1, 1, 0});
  EXPECT_TRUE(state.list.empty());
  EXPECT_EQ(host.pushes, 1);
  EXPECT_TRUE(host.saved.empty());
}

TEST_F(ListUpdates, ApplyRoutesEachKind) {
  auto e = env();
  apply_download_event(state, e, DownloadStarted{"https://h/a", "/d/a", 1, 1});
  apply_download_event(state, e, DownloadBlocked{"https://h/b.exe", "/d/b.exe", "r", 2, 1});
  // Matches the first row by id, so the blocked row after it keeps its state.
  apply_download_event(state, e, DownloadState{"canceled", 1, 0, -1, 0});
  ASSERT_EQ(state.list.size(), 2u);
  EXPECT_EQ(state.list[0].state, "canceled");
  EXPECT_EQ(state.list[1].state, "blocked");
}

}  // namespace
}  // namespace lumra::downloads
