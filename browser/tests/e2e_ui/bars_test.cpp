// The tab strip and the toolbar of the UI page, used as a user uses them.
#include <filesystem>
#include <functional>
#include <string>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using UiBars = UiSession;

TEST_F(UiBars, TheNewTabButtonOpensAnActiveTab) {
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));
  EXPECT_EQ(ui(*p, "document.querySelectorAll('[data-testid=tab]').length"), 1);
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2; }));
  EXPECT_EQ(state(*p)["active"], 1);
  EXPECT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=tab]').length===2&&"
                          "document.querySelectorAll('[data-testid=tab]')[1].classList.contains('active')"));
  finish(*p);
}

// A user opens a tab and types at once, while the first tab's page keeps
// changing its title (each change is a push to the UI page): every key lands
// in the new tab's address field, and Enter loads the whole address there.
TEST_F(UiBars, AnAddressTypedWithEnterLoadsInTheActiveTab) {
  LocalSite site;
  site.page("busy", "Занятая страница",
            "<p>Заголовок меняется.</p><script>var n=0;setInterval(function(){document.title='Занятая страница '+(++n%100);},30);</script>");
  site.page("typed", "Набранный адрес", "<p>Страница по набранному адресу.</p>");
  auto p = start({site.url("busy")});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["title"].get<std::string>().starts_with("Занятая страница ");
  }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));
  const std::string field = "document.querySelector('[data-testid=address]')";
  struct Way {
    const char* name;
    std::function<void()> open;
  };
  const Way ways[] = {
      // The engine hands clicks and keys to the page on separate queues: a key
      // sent in the same instant may overtake the click, which no hand does.
      {"button", [&] {
         press(*p, testid("new-tab"));
         ASSERT_TRUE(wait_ui(*p, "document.activeElement===" + field));
       }},
      // The keyboard goes to the window where the user clicked last: the tab strip.
      {"ctrl-t", [&] {
         press(*p, "[data-testid=tab].active");
         ASSERT_TRUE(wait_ui(*p, "document.hasFocus()"));
         chord({"Control_L", "t"});
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::size_t index = state(*p)["tabs"].size();
    const std::string want = site.url("typed") + "?via=" + way.name;
    way.open();
    keys(want);
    ASSERT_TRUE(wait_ui(*p, field + ".value===" + json(want).dump())) << ui(*p, field + ".value").dump();
    EXPECT_EQ(ui(*p, "document.activeElement===" + field), true);
    key("Return");
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      return s["tabs"].size() == index + 1 && s["active"] == index && s["tabs"][index]["url"] == want &&
             s["tabs"][index]["title"] == "Набранный адрес";
    }));
    // The first tab kept its page; the field and the strip show where the new tab went.
    EXPECT_EQ(state(*p)["tabs"][0]["url"], site.url("busy"));
    EXPECT_TRUE(wait_ui(*p, "document.activeElement!==" + field + "&&" + field + ".value===" + json(want).dump()));
    EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=tab].active').textContent.includes('Набранный адрес')"));
  }
  finish(*p);
}

TEST_F(UiBars, TheStarBookmarksThePageForTheBarAndTheBookmarkSurvivesARestart) {
  LocalSite site;
  site.page("starred", "Страница со звездой", "<p>Эту страницу добавляют в закладки.</p>");
  const std::string url = site.url("starred");
  const std::string in_bar =
      "document.querySelector('[data-testid=bookmarks-bar] [data-testid=bookmark][data-url=\"" + url + "\"]')";
  const std::string star_on = "document.querySelector('[data-testid=star]').classList.contains('on')";
  {
    auto p = start({url});
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][0]["title"] == "Страница со звездой"; }));
    ASSERT_TRUE(wait_ui(*p, shown(testid("star"))));
    press(*p, testid("star"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["bookmarked"] == true; }));
    EXPECT_TRUE(wait_ui(*p, in_bar));
    EXPECT_TRUE(wait_ui(*p, shown("[data-testid=bookmarks-bar] [data-testid=bookmark]")));
    EXPECT_TRUE(wait_ui(*p, star_on));
    finish(*p);
  }
  {
    auto p = start({url});
    ASSERT_TRUE(wait_ui(*p, in_bar));
    EXPECT_TRUE(wait_ui(*p, star_on));
    // A second press takes the bookmark away again.
    press(*p, testid("star"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["bookmarked"] == false; }));
    EXPECT_TRUE(wait_ui(*p, "!" + in_bar + "&&!" + star_on));
    finish(*p);
  }
}

}  // namespace
}  // namespace lumra::e2e
