// Per-site overrides: the toggles keep the rule list free of rules that say
// nothing, permissions start from the global defaults, and the site check's
// summary line.
#include "adblock/site_rules/site_rules.hpp"

#include <gtest/gtest.h>

namespace lumra::adblock {
namespace {

using storage::SiteRule;

// Each toggle edits the list in place and returns the value that applied before the call. A rule
// equal to the defaults, with protection and video filtering on and no permissions, must not stay
// in the list.
TEST(SiteRules, RuleListInvariantTable) {
  enum class Op { protect, youtube };
  const struct {
    const char* what;
    SiteRules before;
    Op op;
    // The global setting. When it is off, a toggle never adds a rule, since a rule that turns
    // something off would change nothing.
    bool setting;
    // The effective value before the toggle, which depends on the setting as well as on the rule:
    // with the setting off it is false even without a rule.
    bool was;
    SiteRules after;
  } cases[] = {
      {"no rule, protection on: a rule turns it off", {}, Op::protect, true, true, {{"a.test", false, true, {}}}},
      {"the second toggle removes the rule again", {{"a.test", false, true, {}}}, Op::protect, true, false, {}},
      {"setting off, no rule: nothing is stored", {}, Op::protect, false, false, {}},
      {"setting off, a rule: its protection turns on and the plain rule goes",
       {{"a.test", false, true, {}}}, Op::protect, false, false, {}},
      {"a rule with permissions stays when protection returns",
       {{"a.test", false, true, 5}}, Op::protect, true, false, {{"a.test", true, true, 5}}},
      {"a rule that turns video filtering off keeps protection",
       {{"a.test", true, false, {}}}, Op::protect, true, true, {{"a.test", false, false, {}}}},
      {"upper-case stored host decides the value, the edit adds the lower-case key",
       {{"A.TEST", false, true, {}}}, Op::protect, true, false, {{"A.TEST", false, true, {}}}},
      {"video site, no rule: a rule turns filtering off", {}, Op::youtube, true, true, {{"a.test", true, false, {}}}},
      {"video filtering back on drops the rule", {{"a.test", true, false, {}}}, Op::youtube, true, false, {}},
      {"video setting off: no rule is made", {}, Op::youtube, false, false, {}},
  };
  for (const auto& c : cases) {
    // Works on a copy, because the toggle changes the list it is given.
    SiteRules rules = c.before;
    // The protection toggle gets a host with blanks, a capital letter and a final dot. It has to
    // be reduced to a.test, or the edit would miss the stored rule and add a second one.
    const bool was = c.op == Op::protect ? toggle_site_protection(rules, " A.test. ", c.setting)
                                         : toggle_site_youtube(rules, "a.test", c.setting);
    EXPECT_EQ(was, c.was) << c.what;
    EXPECT_EQ(rules, c.after) << c.what;
  }
}

TEST(SiteRules, PermissionsStartFromTheDefaultsAndEffectiveBitsFollowTheFirstRule) {
  SiteRules rules;
  EXPECT_EQ(permission_bit("cam"), 4);
  // Names must match exactly: the longer word is unknown and gives no bit, not a guess.
  EXPECT_EQ(permission_bit("camera"), std::nullopt);
  // Defaults notifications + microphone; the camera switched on keeps them.
  set_site_permission(rules, "Site.test", 4, true, 1 | 8);
  ASSERT_EQ(rules.size(), 1u);
  // The defaults 1 | 8 make 9, and adding the camera bit 4 gives 13. The host is stored in lower
  // case.
  EXPECT_EQ(rules[0], (SiteRule{"site.test", true, true, 13}));
  // The rule has bits of its own by now, so the default of 0 passed here is ignored: 13 without
  // bit 1 leaves 12.
  set_site_permission(rules, "site.test", 1, false, 0);
  EXPECT_EQ(rules[0].perms, 12);
  // The rule's bits replace the defaults and are not merged with them: the result is 12, not 12 |
  // 3.
  EXPECT_EQ(effective_permissions(rules, "SITE.test", 3), 12);
  EXPECT_EQ(effective_permissions(rules, "other.test", 3), 3);
  // A rule made by the protection toggle has no bits: the defaults apply,
  // and the next permission edit starts from them.
  rules.push_back({"p.test", false, true, {}});
  EXPECT_EQ(effective_permissions(rules, "p.test", 2), 2);
  // The rule had no bits yet, so the edit starts from the default: 2 | 8 = 10. Its protection
  // flag, switched off, is left alone.
  set_site_permission(rules, "p.test", 8, true, 2);
  EXPECT_EQ(rules.back(), (SiteRule{"p.test", false, true, 10}));
}

TEST(SiteRules, VideoSiteHostsAndTheSiteCheckLine) {
  EXPECT_TRUE(is_youtube_host("youtube.com"));
  EXPECT_TRUE(is_youtube_host("m.youtube.com"));
  EXPECT_TRUE(is_youtube_host("youtube-nocookie.com"));
  // The name has to match as a whole or after a dot, so a longer word with the same ending does
  // not count. In the next line it stands at the front and not at the end, which does not count
  // either.
  EXPECT_FALSE(is_youtube_host("notyoutube.com"));
  EXPECT_FALSE(is_youtube_host("youtube.com.evil.test"));

  // Stored in upper case on purpose: the status line for off.test must still find the rule.
  const SiteRules rules{{"OFF.test", false, true, {}}};
  // The line is put together from parts that appear when they apply. The blocked count shows when
  // it is above zero, and the protection note shows whether the global switch or a site rule
  // turned it off. The public address is reported as opened by IP, while the one from the private
  // 192.168 range is not.
  const struct {
    const char* url;
    bool protection_on;
    std::uint32_t blocked;
    const char* status;
  } cases[] = {
      {"lumra://newtab", true, 0, "Это внутренняя страница LUMRA, проверять нечего."},
      {"https://a.test/x", true, 0, "Проверка a.test: HTTPS есть."},
      {"http://8.8.8.8/", true, 3, "Проверка 8.8.8.8: без HTTPS, открыт по IP, заблокировано 3."},
      {"https://xn--80ak6aa92e.test/", false, 0, "Проверка xn--80ak6aa92e.test: HTTPS есть, punycode-домен, защита выключена."},
      {"https://off.test/", true, 0, "Проверка off.test: HTTPS есть, защита выключена."},
      {"http://192.168.1.1/", true, 0, "Проверка 192.168.1.1: без HTTPS."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(site_check_status(c.url, {.protection_on = c.protection_on, .rules = &rules, .blocked = c.blocked}), c.status)
        << c.url;
}

}  // namespace
}  // namespace lumra::adblock
