// When the automatic clean runs, how a clean names what it took, and which
// history entries belong to one site.
#include "app/privacy/clean_plan.hpp"

#include <gtest/gtest.h>

namespace lumra::app::privacy {
namespace {

TEST(CleanPlan, AutoCleanDecisionTable) {
  const CleanChoice cache{.cache = true};
  // A fixed time lets the rows place the last clean an exact number of seconds before or after
  // now.
  const std::uint64_t now = 1'700'000'000;
  // The rows with a last clean behind now compare the time elapsed with days * kDaySeconds, and
  // equality counts as due. Both sides need care with unsigned numbers: a last clean ahead of now
  // would wrap to a huge elapsed time, and 4'000'000'000 days of 86'400 seconds wrap in 32 bits to
  // 1'161'560'064, which is less than the elapsed 1'699'999'999 and would wrongly count as due.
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
  // The host is compared whole, ignoring letter case, scheme and port, so entries 1 and 2 go. A
  // subdomain, a mention in the query and a host that merely ends in the same letters stay, in
  // their old order.
  EXPECT_EQ(drop_history_of_host(history, "a.test"), 2u);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].url, "https://sub.a.test/3");
  EXPECT_EQ(history[2].url, "https://xa.test/5");
}

TEST(CleanPlan, UsageSitesStartWithTheActiveTabAndStopAtTwenty) {
  std::vector<storage::HistoryEntry> history;
  // Oldest first, as the list keeps them: the newest 20 sites win.
  for (int i = 24; i >= 1; --i) history.push_back({"https://s" + std::to_string(i) + ".test/", "t", 0});
  // This repeat makes s1 more recent than s2. The older s1 entry is the same origin and must not
  // take a second place.
  history.push_back({"https://s1.test/again", "t", 0});
  history.push_back({"lumra://newtab", "t", 0});
  history.push_back({"https://S2.test:8443/port", "t", 0});
  const auto sites = collect_usage_sites("http://active.test/x", history);
  ASSERT_EQ(sites.size(), kUsageSitesMax);
  EXPECT_EQ(sites[0], (UsageSite{"http://active.test", "active.test"}));
  // Another port is another origin; the internal page has none.
  EXPECT_EQ(sites[1], (UsageSite{"https://s2.test:8443", "s2.test"}));
  EXPECT_EQ(sites[2].host, "s1.test");
  EXPECT_EQ(sites[3].host, "s2.test");
  // After the active tab and s2 with its port, index k holds s(k-1), so the last index, 19, holds
  // s18.
  EXPECT_EQ(sites.back().host, "s18.test");

  EXPECT_TRUE(collect_usage_sites("lumra://newtab", {}).empty());
}

TEST(CleanPlan, EachEngineRecordGoesToTheFirstSiteUnderItsDomain) {
  using platform::SiteDataRecord;
  const std::vector<SiteDataRecord> records = {
      {"a.test", platform::kSiteDataCookies, 0},
      {"www.a.test", platform::kSiteDataCache, 700},
      {"b.test", platform::kSiteDataStorage | platform::kSiteDataCache, 50},
      {"c.test", platform::kSiteDataCookies, 0},
  };
  const std::vector<UsageSite> sites = {
      {"https://www.a.test", "www.a.test"}, {"https://a.test", "a.test"},     {"https://x.b.test", "x.b.test"},
      {"https://y.b.test", "y.b.test"},     {"https://notb.test", "notb.test"}, {"https://ab.test", "ab.test"},
  };
  // The shares keep the order of the sites, and a site without a record still gets a row of zeros.
  // The c.test record has no site under it and appears nowhere.
  const std::vector<SiteShare> expected = {
      {"www.a.test", 700, platform::kSiteDataCache},  // its own record, the longest match
      {"a.test", 0, platform::kSiteDataCookies},
      {"x.b.test", 50, platform::kSiteDataStorage | platform::kSiteDataCache},
      {"y.b.test", 0, 0},  // b.test was given already
      {"notb.test", 0, 0},
      {"ab.test", 0, 0},  // a suffix without the dot is another domain
  };
  EXPECT_EQ(usage_of_sites(sites, records), expected);
}

}  // namespace
}  // namespace lumra::app::privacy
