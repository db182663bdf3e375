// The tab search and the translation panel, used as a person uses them:
// keys and clicks through the X server on pages served on 127.0.0.1.
#include <filesystem>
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
  // The item of the open pop-up menu with this label, as a selector.
  static std::string menu_item(testing::LumraProcess& p, const std::string& label) {
    const std::string find = "[...document.querySelectorAll('.menu button.menu-item')].findIndex(function(b){"
                             "return b.textContent==='" + label + "';})+1";
    EXPECT_TRUE(wait_ui(p, find + ">0")) << label;
    return ".menu button.menu-item:nth-of-type(" + std::to_string(ui(p, find).get<int>()) + ")";
  }
  static json groups_of(const json& s) {
    json out = json::array();
    for (const auto& t : s["view_model"]["tabs"]) out.push_back(t["group"]);
    return out;
  }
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
  // Every key must have landed before the next step: "bana" already filters
  // to one row, and a late "na" would go to the next focused field.
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=tabs-search]').value==='banana'"));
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
  ASSERT_TRUE(wait_ui(*p, shown(close))) << ui(*p, "(function(){var l=document.querySelector('[data-testid=tabs-list]');"
                                                 "return [l&&l.innerText, document.querySelector('[data-testid=tabs-search]').value,"
                                                 "[].map.call(document.querySelectorAll('.open-tab'),function(e){return e.dataset.id;})];})()").dump()
                                           << state(*p)["tabs"].dump();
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

TEST_F(UiMorePanels, AGroupMadeFromTheTabMenuIsFoldedAndUngroupedInTheGroupsPanel) {
  LocalSite site;
  site.page("one", "One", "<p>one</p>");
  site.page("two", "Two", "<p>two</p>");
  auto p = start({site.url("one"), site.url("two")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["tabs"][1]["title"] == "Two"; }));
  const std::string tab = ".tab[data-id=\"" + std::to_string(state(*p)["tabs"][1]["view_id"].get<std::uint64_t>()) + "\"]";
  ASSERT_TRUE(wait_ui(*p, shown(tab)));

  press(*p, tab, 3);
  press(*p, menu_item(*p, "В новую группу…"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement&&document.activeElement.closest('.dialog-form')!==null"));
  keys("Work");
  key("Return");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return groups_of(s) == json({"", "Work"}); }));

  // The group's own menu leads to the panel.
  ASSERT_TRUE(wait_ui(*p, shown(".group-chip")));
  press(*p, ".group-chip", 3);
  press(*p, menu_item(*p, "Все группы…"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "groups"; }));
  const std::string row = ".group-row[data-group=\"Work\"]";
  ASSERT_TRUE(wait_ui(*p, shown(row + " .group-fold")));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('" + row + "').textContent.includes('1 вкладка')"));

  press(*p, row + " .group-fold");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["collapsedGroups"] == json({"Work"}); }));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('" + row + " .group-fold').textContent==='Развернуть'"));
  press(*p, row + " .group-ungroup");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return groups_of(s) == json({"", ""}); }));
  EXPECT_TRUE(wait_ui(*p, "!document.querySelector('.group-row')"));
  finish(*p);
}

TEST_F(UiMorePanels, TheTranslationPanelOpensTheTranslationInANewTab) {
  LocalSite site;
  site.page("article", "Статья", "<p>Текст статьи.</p>");
  // The translation service's stand-in: the same address shape on this site.
  site.page("translate", "Перевод", "<p>Переведённая статья.</p>");
  std::string base = site.url("");
  base.pop_back();
  auto p = start({site.url("article"), "--translate-base", base});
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
  EXPECT_TRUE(opened.starts_with(base + "/translate?hl=ru&sl=auto&tl=en&u=http%3A%2F%2F127.0.0.1")) << opened;
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["tabs"][1]["title"] == "Перевод"; }));
  EXPECT_TRUE(s["open_panel"].is_null());
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["translateLang"] == "en"; }));
  finish(*p);
}

// Each panel opens from the main menu with a click and is drawn, not a
// placeholder; screenshots in a light and a dark look go to <build>/e2e_shots.
TEST_F(UiMorePanels, EachPanelOpensFromTheMainMenuInALightAndADarkLook) {
  prepare_settings({{"anim", false}});
  LocalSite site;
  site.page("page", "Page", "<p>page</p>");
  auto p = start({site.url("page")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Page"; }));
  std::filesystem::create_directories(LUMRA_SHOTS_DIR);
  const std::string panels[] = {"tabs", "groups", "translate", "custom"};
  for (const std::string theme : {"light", "dark"}) {
    ask(*p, {{"op", "command"}, {"text", json({{"cmd", "set"}, {"key", "theme"}, {"value", theme}}).dump()}});
    ASSERT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-" + theme + "')"));
    for (const std::string& name : panels) {
      SCOPED_TRACE(theme + " " + name);
      press(*p, testid("menu"));
      ASSERT_TRUE(wait_ui(*p, shown(testid("menu-" + name))));
      press(*p, testid("menu-" + name));
      ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["open_panel"] == name; }));
      ASSERT_TRUE(wait_ui(*p, shown(".panel[data-panel=" + name + "] .panel-body")));
      EXPECT_EQ(ui(*p, "document.querySelector('.panel[data-panel=" + name +
                           "]').textContent.includes('появится в одном из следующих')"),
                false);
      EXPECT_TRUE(steady_screenshot(*p, std::filesystem::path(LUMRA_SHOTS_DIR) / ("panel-" + name + "-" + theme + ".png")));
      press(*p, ".panel[data-panel=" + name + "] .panel-close");
      ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
    }
  }
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
