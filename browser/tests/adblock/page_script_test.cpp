/*
 * Checks the scripts built for web pages: the value for each template slot, the substitution
 * itself, and the split into page, userscript and isolated texts. One set of inputs full of
 * quotes, line breaks and script end tags runs through the slot values, the full build and, where
 * Node is configured, a syntax check. The closing cases cover which settings let userscripts in
 * and how protection is decided for a site.
 */
#include "adblock/page_script/page_script.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "adblock/rules/js_literal.hpp"
#include "support/temp_dir.hpp"

namespace lumra::adblock {
namespace {

// Texts that broke every page's script when written into it unescaped.
const std::string kHostile = "a\nb\\c\"d</script><script>e\u2028f\u2029g";

// Puts the hostile text into each rule list, beside a harmless entry in most of them, so a missing
// escape shows up in whichever slot it belongs to.
PageScriptInputs hostile_inputs() {
  PageScriptInputs in;
  in.secret = "s3cret-Value_1";
  in.rules.blocked_hosts = {"ads.test", kHostile};
  in.rules.cosmetic = {".ad", kHostile};
  in.rules.youtube_paths = {{"youtube.com", "/pagead/"}, {kHostile, kHostile}};
  in.rules.ad_fields = {"adPlacements", kHostile};
  in.rules.ad_renderers = {kHostile};
  // The repeats test precedence: off.test is first off and then on, on.test the reverse, and the
  // first rule must win whatever its letter case. other.test sets no video value, so it has to be
  // missing from YT_SITES.
  in.site_rules = {{.host = "www.youtube.com", .youtube = false},
                   {.host = "other.test"},
                   {.host = "youtube\"\\\n.test", .youtube = true},
                   {.host = "Off.TEST", .protection = false},
                   {.host = "off.test", .protection = true},
                   {.host = "on.test", .protection = true},
                   {.host = "on.test", .protection = false}};
  in.protection_on = false;
  in.mouse_gestures = true;
  in.youtube_block_ads = false;
  return in;
}

TEST(PageScriptSlots, GoldenValuesWithHostileTexts) {
  SlotValues slots = page_script_slots(hostile_inputs());
  // The hostile text as a script literal. The slash of each end tag is escaped, because an HTML
  // parser would otherwise close the script there, even inside a string.
  const std::string h = R"("a\nb\\c\"d<\/script><script>e\u2028f\u2029g")";
  EXPECT_EQ(slots["SECRET"], R"("s3cret-Value_1")");
  EXPECT_EQ(slots["HOSTS"], R"(["ads.test",)" + h + "]");
  EXPECT_EQ(slots["SELECTORS"], R"([".ad",)" + h + "]");
  EXPECT_EQ(slots["PATHS"], R"([["youtube.com","/pagead/"],[)" + h + "," + h + "]]");
  EXPECT_EQ(slots["YT_DEFAULT"], "false");
  EXPECT_EQ(slots["YT_SITES"], R"({"www.youtube.com":false,"youtube\"\\\n.test":true})");
  EXPECT_EQ(slots["PROTECT"], "false");
  // The sites whose first rule switches protection off, as the switch pushed
  // after a load reads them: the page knows before its first sweep.
  EXPECT_EQ(slots["SITES_OFF"], R"(["off.test"])");
  EXPECT_EQ(slots["GESTURES"], "true");
  EXPECT_EQ(slots["AD_FIELDS"], R"(["adPlacements",)" + h + "]");
  EXPECT_EQ(slots["AD_RENDERERS"], "[" + h + "]");
  // Eleven slots are checked above, so a newly added slot fails here until it gets its own
  // expectation.
  EXPECT_EQ(slots.size(), 11u);

  PageScriptInputs none;
  SlotValues empty = page_script_slots(none);
  EXPECT_EQ(empty["HOSTS"], "[]");
  EXPECT_EQ(empty["PATHS"], "[]");
  EXPECT_EQ(empty["YT_SITES"], "{}");
  EXPECT_EQ(empty["SITES_OFF"], "[]");
}

TEST(FillSlots, OnePassNeverRescansInsertedValues) {
  // The value of A looks like slot B. Filling by repeated replacement would turn it into 2; a
  // single pass leaves it as text.
  SlotValues values = {{"A", "__SLOT_B__"}, {"B", "2"}};
  EXPECT_EQ(fill_slots("x=__SLOT_A__; y=__SLOT_B__;", values), "x=__SLOT_B__; y=2;");
  EXPECT_EQ(fill_slots("no slots", values), "no slots");
  // An unknown name and a slot that is not closed both give no result, rather than a script with a
  // hole in it.
  EXPECT_FALSE(fill_slots("x=__SLOT_C__;", values));
  EXPECT_FALSE(fill_slots("x=__SLOT_A", values));
}

TEST(BuildPageInitScript, EverySlotIsFilledInBothWorlds) {
  PageScriptInputs in = hostile_inputs();
  // HOSTS is a real slot name, so running the filler over the userscript text would visibly change
  // it.
  in.userscripts = "/* userscripts: __SLOT_HOSTS__ stays as written */";
  in.userscript_sites = {"https://a.test/*"};
  in.password_bridge = "/* password bridge */";
  PageInitScript script = build_page_init_script(in);
  EXPECT_NE(script.page_world.find(page_script_slots(in)["HOSTS"]), std::string::npos);
  EXPECT_NE(script.userscripts.find(in.userscripts), std::string::npos);
  EXPECT_EQ(script.userscript_sites, in.userscript_sites);
  EXPECT_NE(script.isolated_world.find(in.password_bridge), std::string::npos);
  EXPECT_EQ(script.isolated_world.find("__SLOT_"), std::string::npos);
  EXPECT_EQ(script.page_world.find("__SLOT_"), std::string::npos);
  // The userscript piece is taken as written, slot-like text and all.
  EXPECT_EQ(script.userscripts.find("__SLOT_"), script.userscripts.find(in.userscripts) + in.userscripts.find("__SLOT_"));
  // The secret lives only in the isolated world.
  EXPECT_EQ(script.page_world.find(in.secret), std::string::npos);
  EXPECT_EQ(script.userscripts.find(in.secret), std::string::npos);
  EXPECT_NE(script.isolated_world.find(in.secret), std::string::npos);
}

#ifdef LUMRA_NODE
TEST(BuildPageInitScript, HostileRulesStillGiveValidScripts) {
  PageInitScript script = build_page_init_script(hostile_inputs());
  testing::TempDir dir;
  // All three texts are checked separately, as each is a script of its own and an error in one
  // would not show in the others.
  for (const auto& [name, text] : {std::pair{"page.js", script.page_world}, {"userscripts.js", script.userscripts},
                                   {"isolated.js", script.isolated_world}}) {
    testing::write_file(dir / name, text);
    // Node's --check parses the file without running it, so the test needs no browser objects; a
    // syntax error gives a non-zero exit status.
    std::string command = std::string(LUMRA_NODE) + " --check '" + (dir / name).string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
}
#endif

TEST(UserscriptsInBundle, FollowsTheTwoSettings) {
  settings::Settings s;
  s.userscripts_enabled = true;
  s.userscripts_private = false;
  EXPECT_TRUE(userscripts_in_bundle(s, false));
  EXPECT_FALSE(userscripts_in_bundle(s, true));
  // The private setting matters in a private window alone, and it cannot bring userscripts back
  // once the main setting is off, as the next two checks show.
  s.userscripts_private = true;
  EXPECT_TRUE(userscripts_in_bundle(s, true));
  s.userscripts_enabled = false;
  EXPECT_FALSE(userscripts_in_bundle(s, false));
  EXPECT_FALSE(userscripts_in_bundle(s, true));

  s.userscripts_enabled = true;
  s.userscripts_private = false;
  auto normal = build_page_init_script(s, {}, false, "k", "/*RUNTIME*/", {"https://a.test/*"}, "");
  // Same call with the private flag set: both the runtime and its site list must be left out.
  auto priv = build_page_init_script(s, {}, true, "k", "/*RUNTIME*/", {"https://a.test/*"}, "");
  EXPECT_NE(normal.userscripts.find("/*RUNTIME*/"), std::string::npos);
  EXPECT_EQ(normal.userscript_sites, std::vector<std::string>{"https://a.test/*"});
  EXPECT_EQ(normal.page_world.find("/*RUNTIME*/"), std::string::npos);
  EXPECT_EQ(priv.userscripts.find("/*RUNTIME*/"), std::string::npos);
  EXPECT_TRUE(priv.userscript_sites.empty());
}

TEST(SiteProtection, SwitchScriptAndPerSiteValue) {
  // Each call is guarded by a check that the function exists, so the script does no harm on a page
  // where it has not been defined.
  EXPECT_EQ(site_protection_script(true, false),
            "window.__lumraProtectSet && window.__lumraProtectSet(true); "
            "window.__lumraGesturesSet && window.__lumraGesturesSet(false);");
  // The first rule matches despite its capitals and settles the answer before the second rule for
  // the same host is considered.
  std::vector<storage::SiteRule> rules = {{.host = "Off.Test", .protection = false}, {.host = "off.test"}};
  EXPECT_FALSE(site_protection("off.test", true, rules));
  EXPECT_TRUE(site_protection("on.test", true, rules));
  // With protection off globally, a site without a rule is unprotected too; an empty host is
  // unprotected even when the global switch is on.
  EXPECT_FALSE(site_protection("on.test", false, rules));
  EXPECT_FALSE(site_protection("", true, rules));
}

}  // namespace
}  // namespace lumra::adblock
