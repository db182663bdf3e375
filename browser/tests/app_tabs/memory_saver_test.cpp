// Which tabs the Memory Saver unloads first, and its freeze request with an
// engine that can and one that cannot suspend a single view.
#include <chrono>

#include "app/tabs/activate.hpp"
#include "app/tabs/memory_saver.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

using namespace std::chrono_literals;

// The score is half the megabytes plus the idle minutes, and the highest goes first: 300 MB idle
// for 1 min gives 150 + 1 = 151, 40 MB idle for 10 min gives 30.
TEST(UnloadOrder, MemoryWeighsHalfAMinutePerMegabyteTiesKeepTheirOrder) {
  // Starting 1000 min past the clock's zero keeps each activation stamp positive, even with the
  // longest idle time here, 150 min.
  const base::MonotonicTime now = base::MonotonicTime{} + 1000min;
  auto tab = [&](double mb, std::chrono::seconds idle) {
    Tab t;
    t.mem_mb = mb;
    t.activated_at = now - idle;
    return t;
  };
  struct Spec {
    double mb;
    std::chrono::seconds idle;
  };
  struct Case {
    const char* what;
    std::vector<Spec> list;
    // Indexes into list, not tab ids. The sort rearranges this vector in place, which is why the
    // cases are neither const nor copied in the loop.
    std::vector<std::size_t> in;
    std::vector<std::size_t> want;
  } cases[] = {
      {"300 MB idle 1 min (151) beats 0 MB idle 150 min (150)",
       {{0, 150min}, {300, 1min}}, {0, 1}, {1, 0}},
      {"equal scores keep the input order", {{40, 10min}, {40, 10min}, {40, 10min}}, {2, 0, 1}, {2, 0, 1}},
      {"a never sampled tab goes by idle time alone", {{0, 5min}, {0, 90s}, {0, 20min}}, {0, 1, 2}, {2, 0, 1}},
      {"seconds count as fractions of a minute", {{0, 61s}, {0, 62s}}, {0, 1}, {1, 0}},
      {"one index", {{10, 1min}}, {0}, {0}},
      {"no index", {{10, 1min}}, {}, {}},
  };
  for (Case& c : cases) {
    std::vector<Tab> list;
    for (const Spec& s : c.list) list.push_back(tab(s.mb, s.idle));
    sort_tabs_by_unload_score(list, c.in, now);
    EXPECT_EQ(c.in, c.want) << c.what;
  }
  // More than twenty candidates: still stable, still highest first.
  std::vector<Tab> many;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < 30; ++i) {
    // Indexes 0, 3, ... 27 score 50 and the other twenty score 0, so the ten heavy tabs must come
    // first in rising order.
    many.push_back(tab(i % 3 == 0 ? 100.0 : 0.0, 0s));
    order.push_back(i);
  }
  sort_tabs_by_unload_score(many, order, now);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(order[k], k * 3);
  // Index 1 is the first zero-score tab in the input, so it follows the ten heavy ones.
  EXPECT_EQ(order[10], 1u);

  Tab ahead = tab(20, 0s);
  ahead.activated_at = now + 5min;  // a stamp in the future is not idle time
  // Only the memory part is left, 20 / 2 = 10. Counting the stamp as minus five minutes would give
  // 5.
  EXPECT_EQ(tab_unload_score(ahead, now), 10.0);
}

class FreezeTest : public TabsFixture {
 protected:
  void SetUp() override {
    first = open("https://a.test/");
    open("https://b.test/");
  }
  // Looks the tab up by id on each call, so no reference is held across calls that change it.
  Tab& tab() { return *find_tab(state, first); }
  std::uint64_t first = 0;
};

TEST_F(FreezeTest, AnEngineWithoutSuspendLeavesTheTabAwakeWithANote) {
  Tabs t = tabs();
  (void)posted();
  // The second argument is the position in the list, whereas first is an id. The refusal must
  // leave both flags clear and post no event.
  EXPECT_FALSE(freeze_tab(t, 0));
  EXPECT_FALSE(tab().freeze_pending);
  EXPECT_FALSE(tab().frozen);
  EXPECT_EQ(tab().freeze_note, "заморозка недоступна: движок не приостанавливает отдельную вкладку");
  EXPECT_TRUE(tab().webview) << "left to the timed discard";
  EXPECT_TRUE(posted().empty());
  const auto& rec = record_of(tab());
  ASSERT_FALSE(rec.scripts.empty());
  EXPECT_NE(rec.scripts.back().source.find("blur"), std::string::npos) << "the focus is released first";
}

TEST_F(FreezeTest, ASuspendedTabIsFrozenOnlyThroughItsAwaitedAnswer) {
  views().suspend_supported = true;
  Tabs t = tabs();
  (void)posted();
  // True means only that the request went out: the tab is pending, not yet frozen.
  ASSERT_TRUE(freeze_tab(t, 0));
  EXPECT_TRUE(tab().freeze_pending);
  EXPECT_FALSE(freeze_tab(t, 0)) << "one request at a time";
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  const auto* answer = std::get_if<FreezeResult>(&events[0]);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->view, first);
  // The posted event changes nothing by itself. The test hands it on, as the owner of the events
  // would, and only then does the tab count as frozen.
  apply_freeze_result(t, answer->view, answer->frozen);
  EXPECT_TRUE(tab().frozen);
  EXPECT_FALSE(tab().freeze_pending);

  // Activated while the answer was on its way: the late answer changes nothing.
  resume_tab(state, 0);
  ASSERT_TRUE(freeze_tab(t, 0));
  resume_tab(state, 0);
  // The resume above cleared freeze_pending, and an answer without a pending request is ignored
  // even when it says the view was suspended.
  apply_freeze_result(t, first, true);
  EXPECT_FALSE(tab().frozen);
  EXPECT_FALSE(tab().freeze_pending);
  apply_freeze_result(t, 999, true);  // no such tab
}

}  // namespace
}  // namespace lumra::app::tabs::test
