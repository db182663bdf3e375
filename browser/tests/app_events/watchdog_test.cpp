/*
 * Checks the stall watchdog and the page forwarder, two threads that work beside the event loop.
 * watchdog_check is first called directly with chosen times, then start_watchdog runs a real
 * thread that compares the shared heartbeat with a fake clock. The forwarder tests put events into
 * a channel and read what reaches the queue at the other end. Both threads need an ending before
 * join: stop_watchdog for the one, the loss of the last sender for the other.
 */
#include "app/events/watchdog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>
#include <thread>

#include "app/events/channel.hpp"
#include "app/events/page_forwarder.hpp"
#include "app_events/loop_fixture.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;

TEST(WatchdogTest, AStallOfTwentySecondsGivesOneWarningWithItsAge) {
  WatchdogState state;
  const std::uint64_t beat = 1'000'000;
  std::vector<std::string> warnings;
  // Checks at 5, 10, 15 and 20 s after the beat. The limit is more than 15 s, so only the last one
  // warns, and 20,000 ms is reported as 20.
  for (std::uint64_t t = beat + 5000; t <= beat + 20'000; t += 5000) {
    if (auto w = watchdog_check(state, t, beat)) warnings.push_back(*w);
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{"watchdog: цикл событий не отвечал 20 с"}));
  // Exactly 15 s is not yet a stall.
  WatchdogState fresh;
  EXPECT_FALSE(watchdog_check(fresh, beat + 15'000, beat));
  EXPECT_TRUE(watchdog_check(fresh, beat + 15'001, beat));
}

TEST(WatchdogTest, ALongStallWarnsAtLeastThirtySecondsApart) {
  WatchdogState state;
  const std::uint64_t beat = 1'000'000;
  std::vector<std::uint64_t> at;
  for (std::uint64_t t = beat + 5000; t <= beat + 120'000; t += 5000) {
    if (watchdog_check(state, t, beat)) at.push_back(t);
  }
  // Two warnings are needed for the loop below to compare anything.
  ASSERT_GE(at.size(), 2u);
  // Strictly greater: a gap equal to kWatchdogQuietMs would fail.
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GT(at[i] - at[i - 1], kWatchdogQuietMs);
}

TEST(WatchdogTest, AClockSetBackNeverWarns) {
  WatchdogState state;
  // The beat lies ahead of the current time. Plain unsigned subtraction would wrap to an enormous
  // age, so this case has to count as no stall.
  EXPECT_FALSE(watchdog_check(state, 1000, 5'000'000));
}

TEST(WatchdogTest, ThreadWarnsAboutAStalledLoopAndStopsWhenTold) {
  base::FakeClock clock(2'000'000'000'000);
  // The heartbeat starts 40 s behind the clock and no loop renews it, so the thread finds a stall
  // that is already past the limit.
  auto shared = std::make_shared<LoopShared>(clock.unix_millis() - 40'000);
  testing::LogRecorder log;
  std::optional<std::thread> watchdog = start_watchdog(shared, clock, log.sink(), 5ms);
  ASSERT_TRUE(watchdog);
  // Real time, because a real thread is awaited. The limit only ends the polling; the size check
  // further down reports the failure.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (log.lines().empty() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  // Must come before join, which would otherwise wait for a thread that was never told to end.
  shared->stop_watchdog();
  watchdog->join();
  ASSERT_EQ(log.lines().size(), 1u);  // the fake clock stands still: no second warning
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warn);
  EXPECT_EQ(log.lines()[0].text, "watchdog: цикл событий не отвечал 40 с");
}

TEST(WatchdogTest, AThreadThatCannotStartIsLoggedOnceAndTheProgramGoesOn) {
  base::FakeClock clock(2'000'000'000'000);
  auto shared = std::make_shared<LoopShared>(clock.unix_millis());
  testing::LogRecorder log;
  // Throws what std::thread throws when the system has no thread to give, so the failure can be
  // produced at will.
  const ThreadStarter no_threads = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  std::optional<std::thread> watchdog;
  EXPECT_NO_THROW(watchdog = start_watchdog(shared, clock, log.sink(), 5ms, no_threads));
  EXPECT_FALSE(watchdog);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warn);
  // Only the beginning is compared, because the rest is the error's own text.
  EXPECT_TRUE(log.lines()[0].text.starts_with("watchdog не запущен: ")) << log.lines()[0].text;
  shared->stop_watchdog();  // the loop's end still works without a watchdog
  EXPECT_TRUE(shared->watchdog_stopped());
}

TEST(PageForwarderTest, ReForwardsInOrderAndEndsWithTheLastSender) {
  int wakes = 0;
  auto queue = std::make_shared<EventQueue>([&] { ++wakes; });
  auto [sender, receiver] = make_channel<AppEvent>();
  std::thread forwarder = start_page_forwarder(std::move(receiver), EventProxy(queue));
  {
    // One sender is copied and the original is moved, so both live in this block and die at its
    // end. A sender left outside would keep the forwarder waiting and join would hang.
    Sender<AppEvent> tab_a = sender;
    Sender<AppEvent> tab_b = std::move(sender);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(tab_a.send(PageIpc{std::to_string(i), 1, false}));
      ASSERT_TRUE(tab_b.send(PageIpc{std::to_string(i), 2, true}));
    }
  }
  forwarder.join();  // returns only because every sender is gone
  // The next number expected from each view, indexed by view id; slot 0 stays unused because the
  // ids are 1 and 2.
  std::vector<int> next(3, 0);
  std::size_t seen = 0;
  while (auto event = queue->take()) {
    const auto& ipc = std::get<PageIpc>(*event);
    // Order is checked within each view, so the mixing of the two tabs does not matter. Both views
    // count from 0 to 99, which gives the 200 below.
    EXPECT_EQ(ipc.text, std::to_string(next[ipc.view]++));
    ++seen;
  }
  EXPECT_EQ(seen, 200u);
}

TEST(PageForwarderTest, EventsRefusedByAnEndedLoopAreDropped) {
  auto queue = std::make_shared<EventQueue>([] {});
  // Closed before the forwarder starts, so the event it passes on is refused.
  queue->close();
  auto [sender, receiver] = make_channel<AppEvent>();
  std::thread forwarder = start_page_forwarder(std::move(receiver), EventProxy(queue));
  // Still succeeds: the sender deals with the channel, whose receiver is alive, and does not learn
  // that the queue behind it has ended.
  ASSERT_TRUE(sender.send(PageIpc{"x", 1, false}));
  { auto gone = std::move(sender); }
  forwarder.join();
  EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace lumra::app
