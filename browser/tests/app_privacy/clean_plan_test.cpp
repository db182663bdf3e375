// When the automatic clean runs, how a clean names what it took, and which
// history entries belong to one site.
#include "app/privacy/clean_plan.hpp"

#include <gtest/gtest.h>

namespace lumra::app::privacy {
namespace {

TEST(CleanPlan, AutoCleanDecisionTable) {
  const CleanChoice cache{.cache = true};
  const std::uint64_t now = 1'700'000'000;
  const struct {
    const char* what;
    bool on;
    std::uint32_t days;
    std::uint64_t last;
    CleanChoice choice;
    bool due;
  } cases[] = {
      {"switched off", false, 7, 0, cache, false},
      {"a period of 0 days never runs", true, 0, 0, cache, false},
      {"never cleaned: the first start cleans", true, 7, 0, cache, true},
      {"nothing chosen", true, 7, 0, {}, false},
      {"one second short of the period", true, 1, now - kDaySeconds + 1, cache, false},
      {"exactly the period", true, 1, now - kDaySeconds, cache, true},
      {"a clock behind the last clean", true, 1, now + 5 * kDaySeconds, cache, false},
      {"a long period does not overflow", true, 4'000'000'000u, 1, cache, false},
  };
  for (const auto& c : cases) EXPECT_EQ(auto_clean_due(c.on, c.days, c.last, now, c.choice), c.due) << c.what;
}

TEST(CleanPlan, ChosenKindsInTheirOrderAndOneSitesHistory) {
  EXPECT_EQ(chosen_list({.history = true, .cache = true, .cookies = true}), "история, кэш, cookies");
  EXPECT_EQ(chosen_list({.history = true, .cookies = true}), "история, cookies");
  EXPECT_EQ(chosen_list({.cache = true}), "кэш");

  std::vector<storage::HistoryEntry> history = {{"https://a.test/1", "", 1},      {"http://A.TEST:8080/2", "", 2},
                                                {"https://sub.a.test/3", "", 3}, {"https://b.test/?a.test", "", 4},
                                                {"https://xa.test/5", "", 5}};
  EXPECT_EQ(drop_history_of_host(history, "a.test"), 2u);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].url, "https://sub.a.test/3");
  EXPECT_EQ(history[2].url, "https://xa.test/5");
}

}  // namespace
}  // namespace lumra::app::privacy
