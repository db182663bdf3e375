/*
 * Runs AppLoop on a fake platform loop with virtual time, so the moment of each pass can be
 * checked to the millisecond. run() blocks, so the tests steer it from hooks that the handler
 * calls during a pass or after an event, or with work queued beforehand. Each run is ended by a
 * quit event or by begin_exit, and returns after a grace time of 700 ms.
 */
#include "app/events/app_loop.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app_events/loop_fixture.hpp"
#include "platform/fake/fake_loop.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;
using testing::LogRecorder;
using testing::RecordingHandler;

// The driver's clock read from the fake loop's virtual time, so timers and
// deadlines run on one clock.
class LoopClock final : public base::Clock {
 public:
  // Keeps a reference, so the fake loop has to outlive the clock.
  explicit LoopClock(const platform::fake::FakeLoop& loop) : loop_(loop) {}
  std::uint64_t unix_millis() const override {
    // A fixed base plus the virtual time: at 3700 ms it reads 1'700'000'003'700.
    return 1'700'000'000'000 + static_cast<std::uint64_t>(loop_.now().count());
  }
  base::MonotonicTime monotonic() const override { return base::MonotonicTime(loop_.now()); }

 private:
  const platform::fake::FakeLoop& loop_;
};

// Housekeeping stamps its virtual time; the handler can post from inside.
class TimedHandler : public RecordingHandler {
 public:
  explicit TimedHandler(const platform::fake::FakeLoop& loop) : loop_(loop) {}
  std::vector<std::chrono::milliseconds> passes;
  std::function<void()> on_pass;
  std::function<void()> on_event;
  void handle_app_event(AppEvent event, LoopControl& loop) override {
    // The event is moved away here, so the hook below runs without it and must look at what was
    // recorded.
    RecordingHandler::handle_app_event(std::move(event), loop);
    if (on_event) on_event();
  }
  void housekeeping(LoopControl& loop) override {
    // Stamped before the hook runs, so passes.size() inside on_pass counts the current pass: it is
    // 3 during the third.
    passes.push_back(loop_.now());
    RecordingHandler::housekeeping(loop);
    if (on_pass) on_pass();
  }

 private:
  const platform::fake::FakeLoop& loop_;
};

class AppLoopTest : public ::testing::Test {
 protected:
  // The order of these members matters: the clock, the shared state, the loop and the handler are
  // built from members declared above them.
  platform::fake::FakeLoop platform;
  LoopClock clock{platform};
  LogRecorder log;
  std::shared_ptr<LoopShared> shared = std::make_shared<LoopShared>(clock.unix_millis());
  AppLoop loop{platform, shared, LoopOptions{&clock, log.sink(), {}}};
  TimedHandler handler{platform};
};

TEST_F(AppLoopTest, IdleLoopKeepsHouseOncePerSecondAndQuitEndsTheRunAfterTheGrace) {
  const EventProxy proxy = loop.proxy();
  handler.on_pass = [&] {
    if (handler.passes.size() == 3) {
      ASSERT_TRUE(send_app_event(proxy, QuitRequested{}));
    }
  };
  EXPECT_EQ(loop.run(handler), 0);

  EXPECT_EQ(handler.passes, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 3000ms}));
  // The third pass posts the quit at 3000 ms, and the grace adds 700.
  EXPECT_EQ(platform.now(), 3700ms);
  // The quit itself does not appear among the calls; the handler sees only the closing steps it
  // leads to.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"housekeeping", "housekeeping", "housekeeping",
                                                     "close", "finish", "finish"}));
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"штатный выход по команде",
                                                   "штатный выход по закрытию окна"}));
  EXPECT_TRUE(shared->watchdog_stopped());
  // The heartbeat matches the end of the run at 3700 ms, not the last pass at 3000.
  EXPECT_EQ(shared->heartbeat(), clock.unix_millis());
  EXPECT_FALSE(send_app_event(proxy, OpenUrl{"https://late/"}));
}

TEST_F(AppLoopTest, PendingHidesWakeTheLoopEveryHundredMilliseconds) {
  handler.hides = true;
  handler.on_pass = [&] {
    if (handler.passes.size() == 3) handler.hides = false;
    if (handler.passes.size() == 4) {
      ASSERT_TRUE(send_app_event(loop.proxy(), QuitRequested{}));
    }
  };
  (void)loop.run(handler);
  // The first pass still comes after a full second, then pending hides shorten the wait to 100 ms.
  // The third pass clears them at 1200, so the fourth is due a second later, at 2200.
  EXPECT_EQ(handler.passes, (std::vector<std::chrono::milliseconds>{1000ms, 1100ms, 1200ms, 2200ms}));
}

TEST_F(AppLoopTest, EventsPostedBeforeRunAndFromThreadsAreHandledInOrder) {
  ASSERT_TRUE(send_app_event(loop.proxy(), OpenUrl{"https://early/"}));
  std::thread worker;
  handler.on_pass = [&] {
    // Only the first pass may start the thread: assigning to a std::thread that is still joinable
    // ends the program.
    if (handler.passes.size() != 1) return;
    worker = std::thread([proxy = loop.proxy()] {
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(send_app_event(proxy, PageText{std::to_string(i)}));
      // Sent last by the same thread, so the 50 texts are ahead of it in the queue.
      ASSERT_TRUE(send_app_event(proxy, QuitRequested{}));
    });
  };
  (void)loop.run(handler);
  worker.join();
  // The early address and 50 texts make 51; the quit is not recorded as an event.
  ASSERT_EQ(handler.events.size(), 51u);
  EXPECT_EQ(std::get<OpenUrl>(handler.events[0]).url, "https://early/");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(std::get<PageText>(handler.events[i + 1]).text, std::to_string(i));
}

// A handler that spins a nested platform loop (as a modal dialog does) gets
// neither posted events nor window events inside itself; they follow it.
TEST_F(AppLoopTest, NothingIsHandledInsideAHandlerThatSpinsANestedLoop) {
  bool inside = false;
  bool nested = false;
  handler.on_pass = [&] {
    if (handler.passes.size() != 1) return;
    inside = true;
    ASSERT_TRUE(send_app_event(loop.proxy(), PageText{"during"}));
    loop.deliver([&](LoopControl&) {
      nested = nested || inside;
      handler.calls.push_back("window");
    });
    (void)platform.run_pending();
    // 2000 ms spans two housekeeping periods, so a timer that ran its work in here would raise the
    // count of passes above the 1 expected below.
    platform.advance(2000ms);  // the loop's own timer fires in here too
    inside = false;
  };
  handler.on_event = [&] {
    nested = nested || inside;
    // The run ends only through this line, so a text lost during the nested loop would leave it
    // without a quit.
    ASSERT_TRUE(send_app_event(loop.proxy(), QuitRequested{}));
  };
  (void)loop.run(handler);
  EXPECT_FALSE(nested);
  EXPECT_EQ(handler.passes.size(), 1u);
  // Both came after the housekeeping pass that was running when they arrived.
  EXPECT_EQ(handler.calls[0], "housekeeping");
  EXPECT_EQ(handler.count("event:PageText"), 1u);
  EXPECT_EQ(handler.count("window"), 1u);
}

TEST_F(AppLoopTest, WindowCloseThroughDeliverEndsTheRun) {
  handler.on_pass = [&] {
    loop.deliver([](LoopControl& control) { (void)control.begin_exit(); });
  };
  (void)loop.run(handler);
  // The first pass at 1000 ms asks for the close and the grace adds 700, so the run is over before
  // a second pass at 2000 could ask again.
  EXPECT_EQ(platform.now(), 1700ms);
  EXPECT_EQ(handler.count("close"), 1u);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"штатный выход по закрытию окна"}));
}

TEST_F(AppLoopTest, AWindowEventBeforeTheLoopStartsWaitsForIt) {
  int handled_before_run = 0;
  loop.deliver([&](LoopControl& control) {
    ++handled_before_run;
    (void)control.begin_exit();
  });
  EXPECT_EQ(handled_before_run, 0);
  (void)loop.run(handler);
  EXPECT_EQ(handled_before_run, 1);
  // The waiting call is handled as the loop starts, at 0 ms, so only the grace passes and the
  // first housekeeping is never reached.
  EXPECT_EQ(platform.now(), 700ms);
  // After the end, nothing more is taken.
  loop.deliver([&](LoopControl&) { ++handled_before_run; });
  EXPECT_EQ(handled_before_run, 1);
}

TEST_F(AppLoopTest, AStreamOfEventsDoesNotPostponeHousekeeping) {
  // An event every 300 ms never leaves a quiet second; the timed jobs (the
  // vault's time limits among them) still run once a second.
  std::function<void()> tick;
  // The timer starts itself again from its own callback. It captures tick by reference, so tick
  // has to outlive the run.
  tick = [&] {
    ASSERT_TRUE(send_app_event(loop.proxy(), PageText{"x"}));
    platform.start_timer(300ms, tick);
  };
  platform.start_timer(300ms, tick);
  handler.on_pass = [&] {
    if (handler.passes.size() == 3) {
      ASSERT_TRUE(send_app_event(loop.proxy(), QuitRequested{}));
    }
  };
  (void)loop.run(handler);
  // Events come at 300, 600, 900 and 1200 ms, so a wait of one second that each event restarted
  // would never run out.
  EXPECT_EQ(handler.passes, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 3000ms}));
}

}  // namespace
}  // namespace lumra::app
