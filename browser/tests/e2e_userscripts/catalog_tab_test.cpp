// The catalog tab of the extensions panel in the running program: the
// built-in catalog listed, searched by typing and sorted by the selector,
// all answered by the core (nothing leaves the machine).
#include <string>

#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

// The names the catalog tab shows, in order.
const std::string kNames =
    "[...document.querySelectorAll('.us-cat-row .row-title')].map(function(e){return e.textContent;})";

TEST_F(UiSession, TheCatalogTabListsSearchesAndSortsTheBuiltInCatalog) {
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  ASSERT_TRUE(wait_ui(*p, "!!document.querySelector('.us-tab-catalog')"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-tab-catalog').setAttribute('data-testid','us-cat-tab'),true"));
  press(*p, testid("us-cat-tab"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('.us-cat-row').length>=10"))
      << ui(*p, "JSON.stringify(window.__lumraUserscripts()).slice(0,3000)");
  EXPECT_EQ(ui(*p, kNames + "[0]"), "Return YouTube Dislike");  // the most installed first
  EXPECT_TRUE(ui(*p, "document.querySelector('.us-cat-meta').textContent.startsWith('Greasy Fork · ')").get<bool>());

  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-cat-q').setAttribute('data-testid','us-cat-q'),true"));
  press(*p, testid("us-cat-q"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('.us-cat-q')"));
  keys("tag:youtube");
  ASSERT_TRUE(wait_ui(*p, kNames + ".join('|')==='Return YouTube Dislike|Video Downloader Button|YouTube Speed Keys'"))
      << ui(*p, kNames + ".join('|')");

  // Another order, picked in the page: the reply for it replaces the list.
  ASSERT_TRUE(wait_ui(*p, "(function(){var s=document.querySelector('.us-cat-sort');s.value='rating';"
                          "s.dispatchEvent(new Event('change'));return true;})()"));
  EXPECT_TRUE(wait_ui(*p, kNames + ".join('|')==='Return YouTube Dislike|YouTube Speed Keys|Video Downloader Button'"))
      << ui(*p, kNames + ".join('|')");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
