// A tab that showed an install page when the program closed: its page was
// made for that run only, so the next start brings the tab back as the
// page it came from, or the catalog site when it came from no page.
#include <string>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

TEST_F(UiSession, AnInstallPageTabComesBackAsThePageItCameFromAfterARestart) {
  LocalSite site;
  site.page("start", "Стартовая", "<p id=\"text\">стартовая страница</p>");
  site.document("mark.user.js", "// ==UserScript==\n// @name Метка\n// @namespace e2e\n// @match " +
                                    site.url("start") + "\n// ==/UserScript==\n1;\n");
  auto p = start();
  // A tab from the new-tab page: it has no page to go back to.
  type_address(*p, site.url("mark.user.js"));
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('go')"));
  // The other from a site.
  chord({"Control_L", "t"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  open_typed(*p, site.url("start"), "Стартовая");
  type_address(*p, site.url("mark.user.js"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active_tab(s)["url"] == "lumra://userscript"; }));
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('go')"));
  finish(*p);

  auto again = start();
  const json s = wait_state(*again, [&](const json& s) {
    return s["tabs"].size() == 2 && active_tab(s)["url"] == site.url("start") && !active_tab(s)["loading"];
  });
  ASSERT_EQ(s["tabs"].size(), 2u) << s["tabs"].dump();
  EXPECT_EQ(s["active"], 1);
  EXPECT_EQ(active_tab(s)["url"], site.url("start")) << s["tabs"].dump();
  EXPECT_TRUE(wait_tab(*again, "!!document.getElementById('text')&&document.title==='Стартовая'"))
      << tab(*again, "document.documentElement.outerHTML");
  // The other sleeps until it is picked (nothing leaves the machine): the
  // tab strip names the catalog it will open, not the install page.
  EXPECT_EQ(s["tabs"][0]["url"], "https://greasyfork.org/");
  EXPECT_EQ(s["tabs"][0]["title"], "Greasy Fork");
  EXPECT_EQ(s["tabs"][0]["has_view"], false);
  finish(*again);
}

}  // namespace
}  // namespace lumra::e2e
