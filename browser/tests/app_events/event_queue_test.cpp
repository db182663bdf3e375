/*
 * Covers the event queue alone and the pump that drains it through a LoopDriver into a handler. A
 * post asks for a wake-up only if none is pending, and running the queue dry arms the next one.
 * The pump works in batches, asks for another wake-up when it leaves events behind, and closes the
 * queue on exit. The tests call take or drain themselves, so the wake-up callback merely counts or
 * does nothing.
 */
#include "app/events/event_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "app/events/loop_pump.hpp"
#include "app_events/loop_fixture.hpp"

namespace lumra::app {
namespace {

using testing::LogRecorder;
using testing::RecordingHandler;

TEST(EventQueueTest, OnePendingWakeUpCoversEveryPostUntilTheQueueIsDrained) {
  int wakes = 0;
  EventQueue queue([&] { ++wakes; });
  ASSERT_TRUE(queue.post(OpenUrl{"https://a/"}));
  ASSERT_TRUE(queue.post(OpenUrl{"https://b/"}));
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(std::get<OpenUrl>(*queue.take()).url, "https://a/");
  ASSERT_TRUE(queue.post(OpenUrl{"https://c/"}));
  EXPECT_EQ(wakes, 1);  // the drain under way will find it
  EXPECT_TRUE(queue.take());
  EXPECT_TRUE(queue.take());
  // A drain that stopped earlier without asking for a wake-up would strand the remaining events,
  // since later posts stay silent while one is pending.
  EXPECT_FALSE(queue.take());  // empty: the next post wakes again
  ASSERT_TRUE(queue.post(OpenUrl{"https://d/"}));
  EXPECT_EQ(wakes, 2);
}

TEST(EventQueueTest, PostAfterCloseHandsTheEventBackAtOnce) {
  auto queue = std::make_shared<EventQueue>([] {});
  EventProxy proxy(queue);
  ASSERT_TRUE(send_app_event(proxy, OpenUrl{"https://queued/"}));
  queue->close();
  // Closing drops what was still queued; only events posted afterwards go back to their sender.
  EXPECT_EQ(queue->size(), 0u);
  auto refused = send_app_event(proxy, OpenUrl{"https://late/"});
  ASSERT_FALSE(refused);
  // The refused event returns whole inside the error, so the sender can still use it.
  EXPECT_EQ(std::get<OpenUrl>(refused.error()).url, "https://late/");
  // A proxy that was never connected refuses too.
  EXPECT_FALSE(send_app_event(EventProxy{}, QuitRequested{}));
}

// Several threads post while the main thread drains as wake-ups arrive;
// each sender's events must arrive complete and in the order it sent them.
TEST(EventQueueTest, EventsFromSeveralThreadsArriveInOrderPerSender) {
  constexpr int kThreads = 6;
  constexpr std::uint64_t kPerThread = 2000;
  std::atomic<int> wakes{0};
  auto queue = std::make_shared<EventQueue>([&] { wakes.fetch_add(1); });
  EventProxy proxy(queue);

  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    // Both are captured by value: each thread gets its own proxy, and t changes while the threads
    // start.
    producers.emplace_back([proxy, t] {
      for (std::uint64_t i = 0; i < kPerThread; ++i) {
        // The text is the sender's running number and the view is the sender, which lets the check
        // below follow each sender separately.
        ASSERT_TRUE(send_app_event(proxy, PageIpc{std::to_string(i), static_cast<ViewId>(t), false}));
      }
    });
  }

  RecordingHandler handler;
  LogRecorder log;
  LoopDriver driver(handler, std::make_shared<LoopShared>(0), LoopOptions{nullptr, log.sink(), {}});
  LoopPump pump(driver, queue);
  // A lost event then ends in a failed count after a minute and not in an endless loop.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls without waiting for wake-ups, so their number depends on timing and the test can only
  // ask for at least one.
  while (handler.events.size() < kThreads * kPerThread && std::chrono::steady_clock::now() < limit) {
    (void)pump.drain();
    std::this_thread::yield();
  }
  // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
  // joinable thread ends the program.
  for (auto& p : producers) p.join();

  ASSERT_EQ(handler.events.size(), kThreads * kPerThread);
  std::map<ViewId, std::uint64_t> next;
  for (const AppEvent& event : handler.events) {
    const auto& ipc = std::get<PageIpc>(event);
    // The map starts each sender at 0, and a gap, a repeat or a swap breaks the match. The order
    // between senders is left open.
    ASSERT_EQ(ipc.text, std::to_string(next[ipc.view]++)) << "sender " << ipc.view;
  }
  EXPECT_GE(wakes.load(), 1);
}

TEST(LoopPumpTest, DrainsInBatchesAndAsksForAnotherWakeUp) {
  int wakes = 0;
  auto queue = std::make_shared<EventQueue>([&] { ++wakes; });
  // Five more than a batch, so the first drain has to stop with events left.
  for (std::size_t i = 0; i < kDrainBatch + 5; ++i) ASSERT_TRUE(queue->post(PageText{"x"}));
  RecordingHandler handler;
  LogRecorder log;
  LoopDriver driver(handler, std::make_shared<LoopShared>(0), LoopOptions{nullptr, log.sink(), {}});
  LoopPump pump(driver, queue);
  (void)pump.drain();
  EXPECT_EQ(handler.events.size(), kDrainBatch);
  // One wake-up came from the first post, the other from the pump because five events remained.
  EXPECT_EQ(wakes, 2);
  (void)pump.drain();
  EXPECT_EQ(handler.events.size(), kDrainBatch + 5);
}

// A handler that spins a nested platform loop must not get the next event
// inside itself; it waits for the outer drain.
class NestingHandler : public RecordingHandler {
 public:
  // Set after construction, because the pump needs the driver and the driver needs this handler.
  LoopPump* pump = nullptr;
  bool inside = false;
  bool nested = false;
  void handle_app_event(AppEvent event, LoopControl& loop) override {
    if (inside) nested = true;
    inside = true;
    RecordingHandler::handle_app_event(std::move(event), loop);
    // The base call has already recorded the event, so a size of 1 means the first one. A pump
    // that handed over the second event here would find inside still true and set nested.
    if (events.size() == 1) (void)pump->drain();
    inside = false;
  }
};

TEST(LoopPumpTest, NeverHandlesAnEventInsideAnotherHandler) {
  auto queue = std::make_shared<EventQueue>([] {});
  ASSERT_TRUE(queue->post(OpenUrl{"https://1/"}));
  ASSERT_TRUE(queue->post(OpenUrl{"https://2/"}));
  NestingHandler handler;
  LogRecorder log;
  LoopDriver driver(handler, std::make_shared<LoopShared>(0), LoopOptions{nullptr, log.sink(), {}});
  LoopPump pump(driver, queue);
  handler.pump = &pump;
  (void)pump.drain();
  EXPECT_FALSE(handler.nested);
  // Both arrive through the single outer drain, so the inner call neither lost the second event
  // nor ended the drain early.
  ASSERT_EQ(handler.events.size(), 2u);
  EXPECT_EQ(std::get<OpenUrl>(handler.events[1]).url, "https://2/");
}

TEST(LoopPumpTest, ExitClosesTheQueueAndDropsTheRest) {
  base::FakeClock clock;
  auto queue = std::make_shared<EventQueue>([] {});
  RecordingHandler handler;
  LogRecorder log;
  LoopDriver driver(handler, std::make_shared<LoopShared>(0), LoopOptions{&clock, log.sink(), {}});
  LoopPump pump(driver, queue);
  ASSERT_TRUE(queue->post(QuitRequested{}));
  (void)pump.drain();
  // Moves the clock by exactly the grace time, so the deadline must count as reached when it is
  // met, not only once it has passed.
  clock.advance(kExitGrace);
  // Still accepted, because the queue stays open during the grace. The drain that ends the loop
  // then drops both events unhandled.
  ASSERT_TRUE(queue->post(OpenUrl{"https://after/"}));
  ASSERT_TRUE(queue->post(OpenUrl{"https://after2/"}));
  EXPECT_EQ(pump.drain(), LoopFlow{ExitLoop{}});
  EXPECT_TRUE(handler.events.empty());
  EXPECT_FALSE(queue->post(OpenUrl{"https://later/"}));
}

}  // namespace
}  // namespace lumra::app
