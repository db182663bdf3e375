/*
 * Covers the steps that turn raw engine figures into download reports: naming the state, thinning
 * out byte counts, and converting speeds. A meter is given the monotonic time at construction and
 * again with each byte count, and returns either a report or nothing if too little time has
 * passed. Each speed is measured from the previous report, so the order and spacing of calls
 * matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "base/clock.hpp"
#include "downloads/progress_meter.hpp"
#include "downloads/state_name.hpp"

namespace lumra::downloads {
namespace {

using namespace std::chrono_literals;

// The reason counts only for an interrupted download: one in progress stays "progress" even with
// user_canceled, and an interruption with no reason is plainly "interrupted".
TEST(DownloadStateName, MapsEngineStates) {
  struct Case {
    EngineState state;
    InterruptReason reason;
    std::string_view name;
  } cases[] = {
      {EngineState::in_progress, InterruptReason::none, "progress"},
      {EngineState::in_progress, InterruptReason::user_canceled, "progress"},
      {EngineState::completed, InterruptReason::none, "completed"},
      {EngineState::interrupted, InterruptReason::user_canceled, "canceled"},
      {EngineState::interrupted, InterruptReason::user_paused, "paused"},
      {EngineState::interrupted, InterruptReason::other, "interrupted"},
      {EngineState::interrupted, InterruptReason::none, "interrupted"},
  };
  for (const Case& c : cases) EXPECT_EQ(download_state_name(c.state, c.reason), c.name);
}

TEST(ProgressMeter, ReportsAtMostOncePer100ms) {
  base::FakeClock clock;
  // The interval runs from construction, so the calls at 30, 60 and 90 ms yield nothing.
  ProgressMeter meter(4, clock.monotonic());
  int reports = 0;
  for (int i = 1; i <= 10; ++i) {  // every 30 ms for 300 ms
    clock.advance(30ms);
    if (meter.on_bytes(clock.monotonic(), i * 1000, -1)) ++reports;
  }
  // Reports at 120, 240 ms; 300 ms is only 60 ms after the last.
  EXPECT_EQ(reports, 2);
}

// The first speed is 50'000 bytes in 0.2 s, or 250'000 per second. The second counts only what
// came since: another 50'000 in 0.5 s gives 100'000.
TEST(ProgressMeter, MeasuresSpeedOverTheSampleWindow) {
  base::FakeClock clock;
  ProgressMeter meter(9, clock.monotonic());
  clock.advance(200ms);
  auto first = meter.on_bytes(clock.monotonic(), 50'000, 1'000'000);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (DownloadState{"progress", 9, 50'000, 1'000'000, 250'000}));
  clock.advance(500ms);
  auto second = meter.on_bytes(clock.monotonic(), 100'000, 1'000'000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->speed, 100'000u);
  // Fewer bytes than before (the engine restarted the file): speed 0, not a wrap-around.
  clock.advance(100ms);
  auto third = meter.on_bytes(clock.monotonic(), 10, 1'000'000);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->speed, 0u);
  EXPECT_EQ(third->bytes, 10u);
}

TEST(ProgressMeter, CompletedOnceAKnownTotalIsReached) {
  base::FakeClock clock;
  ProgressMeter meter(1, clock.monotonic());
  clock.advance(150ms);
  EXPECT_EQ(meter.on_bytes(clock.monotonic(), 500, 500)->state, "completed");
  clock.advance(150ms);
  // The state follows from the current count alone, so falling back below the total returns it to
  // progress.
  EXPECT_EQ(meter.on_bytes(clock.monotonic(), 400, 500)->state, "progress");
}

TEST(ProgressMeter, UnknownTotalStaysInProgress) {
  base::FakeClock clock;
  ProgressMeter meter(1, clock.monotonic());
  for (int i = 0; i < 5; ++i) {
    clock.advance(150ms);
    // The long long factor is needed: the last count, 5'000'000'000, does not fit in 32 bits.
    auto r = meter.on_bytes(clock.monotonic(), 1'000'000'000LL * (i + 1), -1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, "progress");
    EXPECT_EQ(r->total, -1);
  }
  clock.advance(150ms);
  // A negative count becomes 0; converted directly to unsigned it would turn into a huge number.
  EXPECT_EQ(meter.on_bytes(clock.monotonic(), -5, 0)->bytes, 0u);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so these values must
// be sorted out before the cast.
TEST(SpeedToU64, TruncatesAndSaturates) {
  EXPECT_EQ(speed_to_u64(-3.0), 0u);
  EXPECT_EQ(speed_to_u64(12.9), 12u);
  EXPECT_EQ(speed_to_u64(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(speed_to_u64(std::numeric_limits<double>::quiet_NaN()), 0u);
}

}  // namespace
}  // namespace lumra::downloads
