/*
 * Checks that work posted from other threads runs on the thread that drains the queue, and that
 * the fake loop keeps time without waiting. Tasks enter through a proxy or a direct push, one
 * wake-up announces a batch, and a drain runs it. Closing the queue or quitting the loop makes
 * later posts fail, which callers see as a false return.
 */
#include "platform/task_queue.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_loop.hpp"

namespace lumra::platform {
namespace {

TEST(TaskQueue, TasksFromEachThreadRunInOrderOnTheDrainingThread) {
  fake::FakeLoop loop;
  LoopProxy proxy = loop.proxy();
  constexpr int kThreads = 4, kPerThread = 500;
  // One list per worker, written only by the posted tasks. They are expected on the draining
  // thread, so the lists need no lock.
  std::vector<std::vector<int>> seen(kThreads);
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> off_thread{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        bool ok = proxy.post([&, t, i] {
          if (std::this_thread::get_id() != main_id) off_thread = true;
          seen[t].push_back(i);
        });
        ASSERT_TRUE(ok);
      }
    });
  }
  auto all_seen = [&] {
    for (const auto& s : seen)
      if (s.size() != kPerThread) return false;
    return true;
  };
  // The loop drains while the workers are still posting, so pushes and drains overlap; joining
  // first would lose that.
  ASSERT_TRUE(loop.run_until(all_seen, std::chrono::seconds(20)));
  for (auto& w : workers) w.join();
  EXPECT_FALSE(off_thread);
  // Order is promised within one worker's tasks, not between workers.
  for (const auto& s : seen)
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[i], i);
}

TEST(TaskQueue, WakesOncePerBatchAndFailsAfterClose) {
  int wakes = 0;
  TaskQueue queue([&] { ++wakes; });
  int ran = 0;
  ASSERT_TRUE(queue.push([&] { ++ran; }));
  ASSERT_TRUE(queue.push([&] { ++ran; }));
  EXPECT_EQ(wakes, 1);  // the second push finds a wake-up already pending
  // A drain returns how many tasks it ran and re-arms the wake-up, so the next push wakes again.
  EXPECT_EQ(queue.drain(), 2u);
  ASSERT_TRUE(queue.push([&] { ++ran; }));
  EXPECT_EQ(wakes, 2);
  queue.close();
  EXPECT_FALSE(queue.push([&] { ++ran; }));
  EXPECT_EQ(queue.drain(), 0u);  // what was queued at close is dropped
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(LoopProxy().post([] {}));
}

TEST(FakeLoop, TimersFireInTimeOrderOnTheVirtualClock) {
  fake::FakeLoop loop;
  std::vector<std::string> fired;
  loop.start_timer(std::chrono::milliseconds(300), [&] { fired.push_back("300"); });
  auto cancelled = loop.start_timer(std::chrono::milliseconds(200), [&] { fired.push_back("200"); });
  loop.start_timer(std::chrono::milliseconds(100), [&] {
    fired.push_back("100");
    // A task posted by a timer runs before the next timer.
    (void)loop.proxy().post([&] { fired.push_back("posted"); });
  });
  loop.cancel_timer(cancelled);
  // At 150 ms only the 100 ms timer is due. The second step reaches exactly 300, and a timer due
  // at that moment fires.
  loop.advance(std::chrono::milliseconds(150));
  EXPECT_EQ(fired, (std::vector<std::string>{"100", "posted"}));
  loop.advance(std::chrono::milliseconds(150));
  EXPECT_EQ(fired, (std::vector<std::string>{"100", "posted", "300"}));
  EXPECT_EQ(loop.now(), std::chrono::milliseconds(300));
}

TEST(FakeLoop, RunEndsOnQuitAndLaterPostsFail) {
  fake::FakeLoop loop;
  auto proxy = loop.proxy();
  int ticks = 0;
  // The task starts itself again by reference, so it must outlive the loop's run. The third tick
  // quits without a new timer, leaving the clock at 3 x 1000 ms.
  std::function<void()> tick = [&] {
    if (++ticks == 3) return loop.quit();
    loop.start_timer(std::chrono::milliseconds(1000), tick);
  };
  loop.start_timer(std::chrono::milliseconds(1000), tick);
  loop.run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loop.now(), std::chrono::milliseconds(3000));
  EXPECT_FALSE(proxy.post([] {}));
}

}  // namespace
}  // namespace lumra::platform
