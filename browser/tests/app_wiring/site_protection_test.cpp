/*
 * Checks which protection and gesture switches a finished page load sends to its tab, and that the
 * engine receives the ad path rules at start. Each load case builds an App from chosen settings,
 * replays a load's events through the hub and reads the scripts recorded by the fake view. The
 * outcome depends on the global setting, the rule for the site and whether the address has a host
 * at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "app/hub.hpp"

namespace lumra::app::test {
namespace {

using platform::ScriptWorld;

class SiteProtectionPush : public AppFixture {
 protected:
  // The switch scripts a finished load of `url` sends to its tab, by world.
  std::vector<platform::fake::ScriptCall> switches_after_load(const std::string& url) {
    const std::uint64_t view = open_tab(url);
    handle_app_event(app(), PageLoad{url, view, false, false});
    // Counted after the unfinished load event, so scripts run while opening the tab or starting
    // the load are left out and only the finished event's remain.
    const std::size_t before = tab_record(view).scripts.size();
    handle_app_event(app(), PageLoad{url, view, true, false});
    const auto& scripts = tab_record(view).scripts;
    std::vector<platform::fake::ScriptCall> out;
    for (std::size_t i = before; i < scripts.size(); ++i)
      if (scripts[i].source.find("__lumraProtectSet") != std::string::npos) out.push_back(scripts[i]);
    return out;
  }
};

TEST_F(SiteProtectionPush, AFinishedLoadSetsBothWorldsBySiteRuleAndSettings) {
  struct Case {
    bool protection_on;
    bool rule_protects;
    bool gestures;
    const char* expected;
  };
  // Protection needs both the global setting and the site rule: the second row is off by the rule
  // alone, the third by the setting although the rule protects. Gestures follow their own setting,
  // so they stay on in the second row.
  const Case cases[] = {
      {true, true, true, "__lumraProtectSet(true); window.__lumraGesturesSet && window.__lumraGesturesSet(true)"},
      {true, false, true, "__lumraProtectSet(false); window.__lumraGesturesSet && window.__lumraGesturesSet(true)"},
      {false, true, false, "__lumraProtectSet(false); window.__lumraGesturesSet && window.__lumraGesturesSet(false)"},
  };
  for (const Case& c : cases) {
    AppOptions options;
    options.store.settings.protection_on = c.protection_on;
    options.store.settings.mouse_gestures = c.gestures;
    options.store.site_rules.push_back(storage::SiteRule{.host = "ruled.test", .protection = c.rule_protects});
    make_app(std::move(options));
    // The rule is stored as "ruled.test" but the address has the host in capitals. In the second
    // row a rule missed over letter case would leave protection on and fail the check.
    const auto calls = switches_after_load("https://RULED.test/page");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].source.find(c.expected), std::string::npos) << calls[0].source;
    EXPECT_EQ(calls[0].source, calls[1].source);
    EXPECT_EQ(calls[0].world, ScriptWorld::page);
    EXPECT_EQ(calls[1].world, ScriptWorld::isolated);
  }
}

TEST_F(SiteProtectionPush, APageWithoutAHostRunsUnprotected) {
  make_app();
  const auto calls = switches_after_load("file:///tmp/page.html");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].source.find("__lumraProtectSet(false)"), std::string::npos);
}

TEST_F(SiteProtectionPush, TheRulesAtStartCarryTheVideoSitesAdPaths) {
  make_app();
  std::vector<std::pair<std::string, std::string>> expected;
  (void)adblock::current_rules_cell().read([&](const adblock::Rules& rules) {
    for (const auto& r : rules.youtube_paths) expected.emplace_back(r.host, r.path);
  });
  // Without this, two empty lists would compare equal and prove nothing. The comparison below also
  // fixes the order of the pairs.
  ASSERT_FALSE(expected.empty());
  ASSERT_FALSE(views().rules_sent().empty());
  EXPECT_EQ(views().rules_sent().back().path_rules, expected);
}

}  // namespace
}  // namespace lumra::app::test
