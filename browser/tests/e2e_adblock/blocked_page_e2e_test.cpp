// A page whose host the filter blocks, opened in the running program: typed
// into the address bar and followed from a link, by real keys and clicks.
// The tab says what happened and how to let the site through, and that way
// works.
#include <httplib.h>

#include <algorithm>
#include <string>

#include "adblock/rules/rules.hpp"
#include "adblock/rules/rules_file.hpp"
#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class BlockedPage : public UiSession {
 protected:
  static json active(const json& s) { return active_tab(s); }
  static bool status_is(testing::LumraProcess& p, const std::string& text) {
    return eventually(p, [&](const json& s) { return s["status"] == text; });
  }
  // The rules in force at start block `host` (what the user had imported
  // earlier): set up beside the profile, not the feature under test.
  void block_at_start(const std::string& host) {
    adblock::Rules rules = adblock::builtin_rules();
    rules.blocked_hosts.push_back(host);
    ASSERT_TRUE(adblock::save_rules(rules, adblock::rules_file_path(data())));
  }
  static int hits(const LocalSite& site, const std::string& name) {
    const auto r = site.requested();
    return static_cast<int>(std::ranges::count(r, "/" + name));
  }
};

TEST_F(BlockedPage, ABlockedSiteSaysSoUnderItsAddressAndTheSwitchItNamesLetsItThrough) {
  LocalSite blocked("127.0.0.2");
  blocked.page("news", "Новости", "<p id=\"story\">новость</p>");
  LocalSite site;
  site.page("links", "Ссылки", "<p><a id=\"go\" href=\"" + blocked.url("news") + "\">к новостям</a></p>");
  block_at_start("127.0.0.2");

  auto p = start();
  const std::string says_blocked = "document.body.innerText.includes('есть в списке блокировки рекламы и слежки')";
  // Typed: the tab keeps the address the user asked for.
  type_address(*p, blocked.url("news"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Страница заблокирована"; }))
      << state(*p).dump();
  EXPECT_TRUE(wait_tab(*p, says_blocked));
  EXPECT_EQ(active(state(*p))["url"], blocked.url("news"));
  EXPECT_EQ(state(*p)["view_model"]["url"], blocked.url("news"));

  // A page's own link to the blocked host.
  open_typed(*p, site.url("links"), "Ссылки");
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Страница заблокирована"; }))
      << state(*p).dump();
  EXPECT_TRUE(wait_tab(*p, says_blocked));
  EXPECT_EQ(active(state(*p))["url"], blocked.url("news"));
  // Reload asks the filter again, which still refuses.
  tab(*p, "window.old=1;0");
  key("F5");
  ASSERT_TRUE(wait_tab(*p, "window.old===undefined&&" + says_blocked));
  EXPECT_EQ(hits(blocked, "news"), 0);

  // The switch the page names, in the panel it names, then Reload.
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-adblock"))));
  press(*p, testid("menu-adblock"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "adblock"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("adblock-protection"))));
  press(*p, testid("adblock-protection"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["protectionOn"] == false; }));
  key("Escape");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s.value("open_panel", json()).is_null(); }));
  ASSERT_TRUE(press_in_tab(*p, ".addr"));
  key("F5");
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('story')!==null")) << state(*p).dump();
  EXPECT_EQ(hits(blocked, "news"), 1);
  // The title reaches the core after the document it names.
  EXPECT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Новости"; })) << state(*p).dump();
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
