/*
 * Drives a LoopDriver by hand, with a fake clock and a recording handler, and checks what it
 * decides: when to wake next, when to end the run and what to do after a handler fault. A test
 * posts events through the fixture, moves the clock, and then compares the returned LoopFlow with
 * the handler's call list and the recorded log. No test waits in real time, so deadlines are
 * compared exactly. Call order matters: begin_exit fixes a deadline, later events are measured
 * against it, and on_loop_end comes last.
 */
#include "app/events/loop_driver.hpp"

#include <gtest/gtest.h>

#include "app_events/loop_fixture.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;
using testing::LogRecorder;
using testing::RecordingHandler;

class LoopDriverTest : public ::testing::Test {
 protected:
  base::FakeClock clock;
  RecordingHandler handler;
  LogRecorder log;
  std::shared_ptr<LoopShared> shared = std::make_shared<LoopShared>(0);
  int reported = 0;
  // Must stay below the members it is built from, because members are constructed in declaration
  // order. The driver gets the address of clock, a sink that points at log, and a callback that
  // captures this.
  LoopDriver driver{handler, shared,
                    LoopOptions{&clock, log.sink(), [this](std::exception_ptr) { ++reported; }}};

  LoopFlow post(AppEvent event) { return driver.on_app_event(std::move(event)); }
  // A flow that is not a wait records a failure and yields a default WaitUntil, so the test goes
  // on to its remaining checks instead of throwing.
  WaitUntil wait_of(const LoopFlow& flow) {
    EXPECT_TRUE(std::holds_alternative<WaitUntil>(flow));
    return std::holds_alternative<WaitUntil>(flow) ? std::get<WaitUntil>(flow) : WaitUntil{};
  }
};

TEST_F(LoopDriverTest, FaultsAreCountedAndACleanEventResetsTheCount) {
  // One entry per event: two faults, a clean event, one more fault. The count runs 1, 2, 0, 1, so
  // three faults in total do not end the run when they are not consecutive.
  handler.throw_plan = {true, true, false, true};
  (void)post(OpenUrl{"https://a.example/"});
  (void)post(OpenUrl{"https://b.example/"});
  EXPECT_EQ(driver.panic_count(), 2u);
  (void)post(OpenUrl{"https://c.example/"});
  EXPECT_EQ(driver.panic_count(), 0u);
  (void)post(OpenUrl{"https://d.example/"});
  EXPECT_EQ(driver.panic_count(), 1u);

  // The callback counts faults over the whole run: 3 here, while panic_count has gone back to 1.
  EXPECT_EQ(reported, 3);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "событие обработано с паникой (1/3), fail fast предотвращён",
                             "событие обработано с паникой (2/3), fail fast предотвращён",
                             "событие обработано с паникой (1/3), fail fast предотвращён"}));
  EXPECT_EQ(handler.count("close"), 0u);
  EXPECT_FALSE(driver.exit_deadline());
  // The loop keeps going: every event after a fault is still handled.
  EXPECT_EQ(handler.events.size(), 4u);
}

TEST_F(LoopDriverTest, ThirdFaultInARowEndsTheRunInOrder) {
  // Three entries serve the loop below and the fourth serves "y". The event "z" needs none,
  // because it is dropped before the handler sees it.
  handler.throw_plan = {true, true, true, true};
  for (int i = 0; i < 3; ++i) (void)post(PageText{"x"});
  EXPECT_EQ(handler.count("close"), 1u);
  ASSERT_TRUE(driver.exit_deadline());
  const auto deadline = *driver.exit_deadline();
  EXPECT_EQ(deadline, clock.monotonic() + kExitGrace);
  EXPECT_EQ(log.lines().back().level, LogLevel::Error);
  EXPECT_EQ(log.texts().back(), "три паники подряд: штатный выход");

  // A fourth fault in a row repeats the steps and keeps the deadline.
  clock.advance(100ms);
  const LoopFlow flow = post(PageText{"y"});
  EXPECT_EQ(driver.panic_count(), 4u);
  EXPECT_EQ(handler.count("close"), 2u);
  EXPECT_EQ(*driver.exit_deadline(), deadline);
  EXPECT_EQ(wait_of(flow).when, deadline);
  const auto texts = log.texts();
  // Each of these faults logs its count line first and the exit line second, so the count is
  // second from the end. It is not capped at the limit: the fourth fault reads 4/3.
  EXPECT_EQ(texts[texts.size() - 2], "событие обработано с паникой (4/3), fail fast предотвращён");

  // The run ends at the first event at or after the deadline.
  clock.advance(600ms);
  // 100 ms and 600 ms make 700 ms since the third fault, which is exactly the deadline, so "z"
  // ends the run and the handled events stay at four.
  EXPECT_EQ(post(PageText{"z"}), LoopFlow{ExitLoop{}});
  EXPECT_EQ(handler.events.size(), 4u);
  EXPECT_EQ(handler.count("finish"), 1u);
}

TEST_F(LoopDriverTest, ThirdFaultKeepsADeadlineAlreadySetByQuit) {
  (void)post(QuitRequested{});
  const auto deadline = *driver.exit_deadline();
  // Time has to move here. Without it a deadline computed anew at the third fault would equal the
  // old one, and the last check could not tell them apart.
  clock.advance(100ms);
  handler.throw_plan = {true, true, true};
  for (int i = 0; i < 3; ++i) (void)post(PageText{"x"});
  EXPECT_EQ(*driver.exit_deadline(), deadline);
}

TEST_F(LoopDriverTest, QuitSetsOneDeadlineAndTheRunEndsAtIt) {
  const auto start = clock.monotonic();
  EXPECT_EQ(wait_of(post(QuitRequested{})).when, start + kExitGrace);
  // The whole call list is compared: a quit closes the web views at once, and no "event:" entry
  // appears because the handler is not given the request.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"close"}));
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"штатный выход по команде"}));

  // A second quit 200 ms later changes nothing.
  clock.advance(200ms);
  (void)post(QuitRequested{});
  EXPECT_EQ(*driver.exit_deadline(), start + kExitGrace);
  EXPECT_EQ(handler.count("close"), 1u);
  EXPECT_EQ(log.texts().size(), 1u);

  // Events before the deadline are still handled.
  clock.advance(499ms);
  // 200 ms and 499 ms put this event at 699 ms, one millisecond before the deadline.
  EXPECT_EQ(wait_of(post(TitleChanged{"t", 1, false})).when, start + kExitGrace);
  EXPECT_EQ(handler.events.size(), 1u);

  // The event at the deadline is dropped unhandled and the loop exits.
  clock.advance(1ms);
  EXPECT_EQ(post(TitleChanged{"late", 1, false}), LoopFlow{ExitLoop{}});
  EXPECT_EQ(handler.events.size(), 1u);
  EXPECT_EQ(handler.count("finish"), 1u);
  EXPECT_EQ(log.texts().back(), "штатный выход по закрытию окна");

  // Nothing more is handled; the loop end stops the watchdog and finishes again.
  EXPECT_EQ(driver.on_wait_elapsed(), LoopFlow{ExitLoop{}});
  // Once the run has ended, an elapsed wait returns the exit again without a housekeeping pass.
  EXPECT_EQ(handler.count("housekeeping"), 0u);
  // Reaching the deadline does not stop the watchdog; on_loop_end does.
  EXPECT_FALSE(shared->watchdog_stopped());
  driver.on_loop_end();
  EXPECT_TRUE(shared->watchdog_stopped());
  // The profile run is finished at the deadline and again at the loop end, so a handler must
  // accept the second call. The log does not repeat its line: two texts in all.
  EXPECT_EQ(handler.count("finish"), 2u);
  EXPECT_EQ(log.texts().back(), "штатный выход по закрытию окна");
  EXPECT_EQ(log.texts().size(), 2u);
}

TEST_F(LoopDriverTest, WindowCloseTakesTheQuitPathWithoutALogLine) {
  // begin_exit returns true for the call that sets the deadline and false once one exists, which
  // is why the second request below closes nothing more.
  LoopFlow flow = driver.on_shell_event([](LoopControl& loop) { EXPECT_TRUE(loop.begin_exit()); });
  EXPECT_EQ(wait_of(flow).when, clock.monotonic() + kExitGrace);
  flow = driver.on_shell_event([](LoopControl& loop) { EXPECT_FALSE(loop.begin_exit()); });
  EXPECT_EQ(handler.count("close"), 1u);
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(LoopDriverTest, WakeIntervalFollowsPendingHides) {
  EXPECT_EQ(wait_of(driver.on_wait_elapsed()).when, clock.monotonic() + kIdleWake);
  handler.hides = true;
  EXPECT_EQ(wait_of(driver.on_wait_elapsed()).when, clock.monotonic() + kFastWake);
  EXPECT_EQ(handler.count("housekeeping"), 2u);
  // A fault still leaves a wake-up chosen.
  handler.throw_plan = {true};
  // The hide is still pending and the clock has not moved, so the short interval applies although
  // the handler threw.
  EXPECT_EQ(wait_of(post(PageText{"x"})).when, clock.monotonic() + kFastWake);
}

TEST_F(LoopDriverTest, AnEventAfterAMissedWakeRunsThePassOnce) {
  (void)driver.on_wait_elapsed();
  const auto passed = clock.monotonic();
  // Events within the second leave the wake where it was.
  clock.advance(400ms);
  // The wake is counted from the last pass, not from this event, so steady traffic cannot keep
  // pushing housekeeping away.
  EXPECT_EQ(wait_of(post(PageText{"a"})).when, passed + kIdleWake);
  EXPECT_EQ(handler.count("housekeeping"), 1u);
  // The wake was missed (the loop was busy): the next event brings the pass.
  clock.advance(900ms);
  // 400 ms and 900 ms make 1300 ms since the pass, beyond the wake. The new wake is counted from
  // now, not from the missed one.
  EXPECT_EQ(wait_of(post(PageText{"b"})).when, clock.monotonic() + kIdleWake);
  EXPECT_EQ(handler.count("housekeeping"), 2u);
  EXPECT_EQ(handler.calls.back(), "housekeeping") << "the pass comes after the event";
  (void)post(PageText{"c"});
  EXPECT_EQ(handler.count("housekeeping"), 2u);
}

TEST_F(LoopDriverTest, HeartbeatIsStampedForEveryEvent) {
  clock.set_unix_millis(1'800'000'000'123);
  (void)driver.on_wait_elapsed();
  EXPECT_EQ(shared->heartbeat(), 1'800'000'000'123u);
  clock.advance(5s);
  handler.throw_plan = {true};
  (void)post(PageText{"x"});
  // Five seconds on the fake clock add 5000 to the millisecond stamp. The stamp is renewed even
  // though this event's handler throws, so a faulting loop does not look stalled.
  EXPECT_EQ(shared->heartbeat(), 1'800'000'005'123u);
}

TEST_F(LoopDriverTest, RelayoutFollowsPageLoadAndSearchResultsOnly) {
  (void)post(PageLoad{"https://a.example/", 7, true, false});
  (void)post(SearchResults{"q", "<p>", 7});
  (void)post(TitleChanged{"t", 7, false});
  // Comparing the complete list checks the order too: the relayout comes right after its event,
  // and the title change brings none.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"event:PageLoad", "relayout",
                                                     "event:SearchResults", "relayout",
                                                     "event:TitleChanged"}));
  // QuitRequested never reaches the hub.
  (void)post(QuitRequested{});
  EXPECT_EQ(handler.events.size(), 3u);
}

}  // namespace
}  // namespace lumra::app
