// Links a web page marks for a new tab, clicked by a real hand through the
// X server: they open web addresses only, never a file, a data document, a
// page's source or one of the browser's own pages.
#include <string>
#include <vector>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class NewTabLinks : public UiSession {};

TEST_F(NewTabLinks, APagesNewTabLinkOpensWebAddressesOnly) {
  LocalSite site;
  site.page("b", "Страница b", "<p id=\"b\">Вторая.</p>");
  const std::vector<std::string> refused = {
      "file:///etc/hostname",
      "data:text/html,<p>Документ из ссылки</p>",
      "lumra://newtab",
      "lumra://ui/",
      "lumra://search?q=test",
      "view-source:" + site.url("b"),
  };
  std::string links;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    links += "<a id=\"l" + std::to_string(i) + "\" target=\"_blank\" style=\"display:block;font:20px sans-serif;"
             "margin:6px\" href=\"" + refused[i] + "\">Ссылка " + std::to_string(i) + "</a>";
  }
  links += "<a id=\"web\" target=\"_blank\" style=\"display:block;font:20px sans-serif;margin:6px\" href=\"" +
           site.url("b") + "\">Веб-страница</a>";
  site.page("links", "Ссылки", links);
  auto p = start({site.url("links")});
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == site.url("links"); }));
  ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'"));

  // Every refused link, then the web one: the page's messages arrive in
  // order, so once the web page's tab is there the others were decided.
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(refused[i]);
    ASSERT_TRUE(press_in_tab(*p, "#l" + std::to_string(i)));
    EXPECT_EQ(state(*p)["tabs"].size(), 1u);
  }
  ASSERT_TRUE(press_in_tab(*p, "#web"));
  const json s = wait_state(*p, [&](const json& s) { return s["tabs"].size() >= 2; });
  ASSERT_EQ(s["tabs"].size(), 2u) << s["tabs"].dump();
  EXPECT_EQ(s["tabs"][1]["url"], site.url("b"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
