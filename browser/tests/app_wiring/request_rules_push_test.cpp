// The protection switch, a settings reset and a new rule set reach the
// engine's request filter (which serves every open page) at once, and the
// page switches go to web pages only, never to internal ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adblock/rules/rules_cell.hpp"
#include "app/app_fixture.hpp"
#include "app/protection/site_protection.hpp"
#include "app/hub.hpp"

namespace lumra::app::test {
namespace {

class RequestRulesPush : public AppFixture {
 protected:
  // The text goes in as a ChromeIpc event, so these tests cross the App's event dispatch and not
  // only the command's own code.
  void command(const std::string& json) { handle_app_event(app(), ChromeIpc{json}); }

  // The switch scripts a tab's view has run since `from`.
  std::vector<std::string> switches(std::uint64_t tab, std::size_t from = 0) {
    std::vector<std::string> out;
    const auto& scripts = tab_record(tab).scripts;
    // `from` is an index into the view's whole script record. Passing the record's size taken
    // before an action leaves only the switches that action caused.
    for (std::size_t i = from; i < scripts.size(); ++i)
      if (scripts[i].source.find("__lumraProtectSet") != std::string::npos) out.push_back(scripts[i].source);
    return out;
  }

  // Looks at the newest rule set only. EXPECT does not leave the function, so emptiness is tested
  // again before back(), which is undefined on an empty container; with nothing sent the result is
  // a recorded failure and false.
  bool last_sent_protection() {
    EXPECT_FALSE(views().rules_sent().empty());
    return !views().rules_sent().empty() && views().rules_sent().back().protection_on;
  }
};

TEST_F(RequestRulesPush, TheProtectionSwitchReachesTheEngineAndOpenPagesAtOnce) {
  make_app();
  const std::uint64_t page = open_tab("https://site.test/");
  // Default settings start with protection on, which is why the first toggle below must turn it
  // off and the second bring it back.
  ASSERT_TRUE(last_sent_protection());
  EXPECT_TRUE(app().tabs.cells.protection->load());

  command(R"({"cmd":"toggle","name":"protection"})");
  EXPECT_FALSE(app().store.settings.protection_on);
  EXPECT_FALSE(app().tabs.cells.protection->load());
  EXPECT_FALSE(last_sent_protection()) << "the request filter still blocks";
  const auto off = switches(page);
  ASSERT_FALSE(off.empty());
  EXPECT_NE(off.back().find("__lumraProtectSet(false)"), std::string::npos) << off.back();

  // The mark keeps switches from before the second toggle out of `on`, so an earlier "true" cannot
  // satisfy the check.
  const std::size_t seen = tab_record(page).scripts.size();
  command(R"({"cmd":"toggle","name":"protection"})");
  EXPECT_TRUE(last_sent_protection());
  const auto on = switches(page, seen);
  ASSERT_FALSE(on.empty());
  EXPECT_NE(on.back().find("__lumraProtectSet(true)"), std::string::npos) << on.back();
}

TEST_F(RequestRulesPush, ResetsBringProtectionBackToTheEngineAtOnce) {
  for (const char* reset : {R"({"cmd":"reset"})", R"({"cmd":"resetSection","section":"security"})"}) {
    AppOptions options;
    options.store.settings.protection_on = false;
    make_app(std::move(options));
    (void)open_tab("https://site.test/");
    // The App starts with protection stored as off, and this proves the engine was told so; a true
    // after the command can then come only from the reset.
    ASSERT_FALSE(last_sent_protection());

    command(reset);
    EXPECT_TRUE(app().store.settings.protection_on) << reset;
    EXPECT_TRUE(last_sent_protection()) << reset;
  }
}

TEST_F(RequestRulesPush, ANewRuleSetReachesTheEngineWithoutANewPage) {
  // The rules cell is reached without the App, so a swapped rule set would outlast this test's
  // App. This copy is what gets put back at the end.
  const adblock::Rules before = adblock::current_rules();
  make_app();
  (void)open_tab("https://site.test/");
  const std::size_t sent = views().rules_sent().size();

  adblock::Rules swapped = before;
  swapped.blocked_hosts = {"fresh-ads.test"};
  ASSERT_TRUE(adblock::current_rules_cell().replace(swapped));
  protection::push_request_rules(app());
  // Stored before the repeated push and judged once the old rules are back. If one set had been
  // sent before, the size must be 2 here and still 2 after the repeat. The size test comes first
  // and guards back().
  const bool reached = views().rules_sent().size() == sent + 1 &&
                       views().rules_sent().back().blocked_hosts == std::vector<std::string>{"fresh-ads.test"};
  // The same rules again are not sent twice.
  protection::push_request_rules(app());
  const std::size_t after_repeat = views().rules_sent().size();
  ASSERT_TRUE(adblock::current_rules_cell().replace(before));
  EXPECT_TRUE(reached);
  EXPECT_EQ(after_repeat, sent + 1);
}

TEST_F(RequestRulesPush, InternalPagesNeverGetThePageSwitches) {
  make_app();
  const auto new_tab = tabs::new_tab_full(app(), std::nullopt, true, false, false, false);
  ASSERT_TRUE(new_tab.has_value());
  // new_tab_full answers with a position in the tab list, while the helpers take a tab id, which
  // still fits after more tabs open.
  const std::uint64_t ntp = app().tabs.list.at(*new_tab).id;
  const std::uint64_t settings_page = open_tab("lumra://settings");
  const std::uint64_t web = open_tab("https://site.test/");

  // A finished load and the switch both reach the web page only.
  handle_app_event(app(), PageLoad{"lumra://settings", settings_page, true, false});
  handle_app_event(app(), PageLoad{"https://site.test/", web, true, false});
  command(R"({"cmd":"toggle","name":"protection"})");
  command(R"({"cmd":"toggle","name":"mouseGestures"})");

  // With `from` left at 0 the whole record of the view is searched, so a switch sent while the
  // page was opening would fail this too.
  EXPECT_EQ(switches(ntp), std::vector<std::string>{});
  EXPECT_EQ(switches(settings_page), std::vector<std::string>{});
  const auto web_switches = switches(web);
  ASSERT_FALSE(web_switches.empty());
  // Whichever toggle sent the newest script, it must say false: the first turned protection off
  // and the gesture toggle leaves it off.
  EXPECT_NE(web_switches.back().find("__lumraProtectSet(false)"), std::string::npos) << web_switches.back();
}

}  // namespace
}  // namespace lumra::app::test
