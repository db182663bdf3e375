/*
 * Exercises the platform's event loop and what becomes of callbacks whose owner is cancelled or
 * destroyed. The first two tests create their own loop, queue posts or timers and then block in
 * run() until a callback calls quit(). The last one pumps through the fixture's wait() and uses a
 * second view's script as its clock.
 */
#include <atomic>
#include <string>
#include <thread>

#include "gtk_fixture.hpp"

namespace lumra::platform::e2e {
namespace {

TEST_F(GtkE2e, LoopRunsPostsFromAnyThreadInOrderOnTheMainThread) {
  auto loop = gtk::create_loop();
  LoopProxy proxy = loop->proxy();
  const auto main_id = std::this_thread::get_id();
  constexpr int kThreads = 3, kPerThread = 300;
  // Plain vectors and a plain counter are enough because only the posted callbacks write them, all
  // on the loop's thread. off_main is atomic since it counts exactly the case where that fails.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> off_main{0};
  int total = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        bool posted = proxy.post([&, t, i] {
          if (std::this_thread::get_id() != main_id) ++off_main;
          seen[t].push_back(i);
          // The 900th callback (3 threads times 300 posts) ends the loop, so no worker can still
          // be posting when it quits.
          if (++total == kThreads * kPerThread) loop->quit();
        });
        EXPECT_TRUE(posted);
      }
    });
  }
  // A guard so a lost wake-up fails the test instead of hanging it.
  loop->start_timer(std::chrono::seconds(20), [&] { loop->quit(); });
  loop->run();
  for (auto& w : workers) w.join();
  ASSERT_EQ(total, kThreads * kPerThread);
  EXPECT_EQ(off_main, 0);
  for (const auto& s : seen)
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[i], i);
  EXPECT_FALSE(proxy.post([] {}));  // the loop has ended
}

TEST_F(GtkE2e, LoopTimersFireInOrderAndCancelledOnesNever) {
  auto loop = gtk::create_loop();
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> fired;
  loop->start_timer(std::chrono::milliseconds(30), [&] { fired.push_back("30a"); });
  TimerId cancelled = loop->start_timer(std::chrono::milliseconds(10), [&] { fired.push_back("10"); });
  TimerId cancelled_late = loop->start_timer(std::chrono::milliseconds(40), [&] { fired.push_back("40"); });
  loop->start_timer(std::chrono::milliseconds(0), [&] {
    fired.push_back("0");
    loop->cancel_timer(cancelled_late);  // already overdue, yet it must not run
  });
  loop->start_timer(std::chrono::milliseconds(30), [&] { fired.push_back("30b"); });
  loop->start_timer(std::chrono::milliseconds(60), [&] {
    fired.push_back("60");
    loop->quit();
  });
  loop->cancel_timer(cancelled);
  loop->cancel_timer(cancelled);  // twice, and unknown ids, do nothing
  loop->cancel_timer(12345);
  // A busy main thread: every deadline has passed before the loop looks.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(150));
  loop->run();
  // All deadlines passed before run(), so the order comes from the deadlines, not from real
  // waiting. Equal ones keep their creation order: 30a before 30b.
  EXPECT_EQ(fired, (std::vector<std::string>{"0", "30a", "30b", "60"}));
}

TEST_F(GtkE2e, ScriptCallbacksOfADestroyedViewNeverRun) {
  WebView& view = create({.html = "<p>x</p>"});
  ASSERT_TRUE(wait([&] { return !finished.empty(); }));
  bool called = false;
  view.run_script("new Promise(r => setTimeout(() => r(1), 50))", ScriptWorld::page,
                  [&](ScriptResult) { called = true; });
  // Destroys the view while its 50 ms promise is pending. The empty slot stays in views, and the
  // reference `view` must not be used from here on.
  views.back().reset();
  // Another view's script proves the engine has had time to answer.
  WebView& other = create({.html = "<p>y</p>"});
  // The first view's load is already in finished, so the second entry is this view's.
  ASSERT_TRUE(wait([&] { return finished.size() >= 2; }));
  bool answered = false;
  // Started later and waiting longer (100 ms against 50), so its answer comes after the first
  // promise would have resolved.
  other.run_script("new Promise(r => setTimeout(() => r(2), 100))", ScriptWorld::page,
                   [&](ScriptResult) { answered = true; });
  ASSERT_TRUE(wait([&] { return answered; }));
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lumra::platform::e2e
