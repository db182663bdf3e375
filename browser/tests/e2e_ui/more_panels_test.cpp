// The tab search and the translation panel, used as a person uses them:
// keys and clicks through the X server on pages served on 127.0.0.1.
#include <string>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class UiMorePanels : public UiSession {
 protected:
  static std::uint64_t tab_id(const json& s, const std::string& url) {
    for (const auto& t : s["tabs"])
      if (t["url"] == url) return t["view_id"].get<std::uint64_t>();
    return 0;
  }
  static bool active_is(const json& s, const std::string& url) {
    const auto& tabs = s["tabs"];
    const std::size_t at = s["active"].get<std::size_t>();
    return at < tabs.size() && tabs[at]["url"] == url;
  }
  static std::string rows(const std::string& kind) { return "[data-testid=tabs-list] ." + kind; }
};

// Tabs opened in the background have no page yet: the search finds them
// by their address as well as by title.
TEST_F(UiMorePanels, TheTabSearchFiltersActivatesClosesAndReopens) {
  LocalSite site;
  site.page("apple", "Apple pie", "<p>apple</p>");
  site.page("banana", "Banana bread", "<p>banana</p>");
  site.page("cherry", "Cherry jam", "<p>cherry</p>");
  const std::string apple = site.url("apple"), banana = site.url("banana"), cherry = site.url("cherry");
  auto p = start({apple, banana, cherry});
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 3 && active_is(s, cherry) && s["tabs"][2]["title"] == "Cherry jam";
  }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("address"))));

  // The shortcut opens the panel with the focus in its search field.
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "Shift_L", "a"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "tabs"; }));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=tabs-search]')"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('" + rows("open-tab") + "').length===3"));

  keys("banana");
  const std::string banana_id = std::to_string(tab_id(state(*p), banana));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('" + rows("open-tab") + "').length===1&&"
                          "document.querySelector('" + rows("open-tab") + "').dataset.id==='" + banana_id + "'"));
  press(*p, rows("open-tab") + " .row-title");
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_is(s, banana) && s["open_panel"].is_null(); }));

  // From the main menu this time; the close button closes that tab only.
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-tabs"))));
  press(*p, testid("menu-tabs"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "tabs"; }));
  const std::string close =
      rows("open-tab") + "[data-id=\"" + std::to_string(tab_id(state(*p), cherry)) + "\"] .tab-row-close";
  ASSERT_TRUE(wait_ui(*p, shown(close)));
  press(*p, close);
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["tabs"].size() == 2 && tab_id(s, cherry) == 0; }));
  EXPECT_TRUE(active_is(state(*p), banana));

  // The closed tab is listed below and comes back with a click.
  // (Closing a tab activates one, which closes the panels.)
  if (!state(*p)["open_panel"].is_string()) {
    press(*p, testid("menu"));
    ASSERT_TRUE(wait_ui(*p, shown(testid("menu-tabs"))));
    press(*p, testid("menu-tabs"));
  }
  ASSERT_TRUE(wait_ui(*p, "[...document.querySelectorAll('" + rows("closed-tab") +
                          "')].some(function(r){return r.textContent.includes('Cherry jam');})"));
  press(*p, rows("closed-tab"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["tabs"].size() == 3 && tab_id(s, cherry) != 0; }));
  finish(*p);
}

TEST_F(UiMorePanels, TheTranslationPanelOpensTheTranslationInANewTab) {
  LocalSite site;
  site.page("article", "Статья", "<p>Текст статьи.</p>");
  auto p = start({site.url("article")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Статья"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));

  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-translate"))));
  press(*p, testid("menu-translate"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "translate"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("translate-go"))));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=translate-lang]').value==='ru'"));

  // The second language of the list, picked with the keyboard on the field
  // its label gives the focus to.
  press(*p, testid("translate-lang-label"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=translate-lang]')"));
  key("Down");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=translate-lang]').value==='en'"));
  press(*p, testid("translate-go"));

  const std::string article = site.url("article");
  const json s = wait_state(*p, [](const json& s) { return s["tabs"].size() == 2; });
  ASSERT_EQ(s["tabs"].size(), 2u);
  ASSERT_EQ(s["active"], 1);
  const std::string opened = s["tabs"][1]["url"];
  EXPECT_TRUE(opened.starts_with("https://translate.google.com/translate?hl=ru&sl=auto&tl=en&u=http%3A%2F%2F127.0.0.1"))
      << opened;
  EXPECT_TRUE(s["open_panel"].is_null());
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["translateLang"] == "en"; }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
