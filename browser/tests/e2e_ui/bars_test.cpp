// The tab strip and the toolbar of the UI page, used as a user uses them.
#include <filesystem>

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

TEST_F(UiBars, AnAddressTypedWithEnterLoadsInTheActiveTab) {
  LocalSite site;
  site.page("typed", "Набранный адрес", "<p>Страница по набранному адресу.</p>");
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, shown(testid("address"))));
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  keys(site.url("typed"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=address]').value===" + json(site.url("typed")).dump()));
  key("Return");
  const std::string want = site.url("typed");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["url"] == want && s["tabs"][0]["title"] == "Набранный адрес";
  }));
  // The field leaves editing and shows where the tab went.
  EXPECT_TRUE(wait_ui(*p, "document.activeElement!==document.querySelector('[data-testid=address]')&&"
                          "document.querySelector('[data-testid=address]').value.includes('127.0.0.1:')"));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=tab].active').textContent.includes('Набранный адрес')"));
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
