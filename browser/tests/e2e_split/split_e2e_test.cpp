// Split view and workspaces used as a person uses them: the tab menu, the
// address bar, the divider dragged with the mouse, the workspaces panel;
// a restart with the same data folder brings the split back.
#include <cmath>
#include <filesystem>
#include <string>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class SplitE2e : public UiSession {
 protected:
  // Gives the menu button with this label a test id, once the menu shows it.
  static bool mark_menu_item(testing::LumraProcess& p, const std::string& label, const std::string& id) {
    const std::string script = "(function(){var b=[...document.querySelectorAll('button.menu-item')].find("
                               "function(x){return x.textContent.trim()===" + json(label).dump() +
                               "});if(!b)return false;b.dataset.testid=" + json(id).dump() + ";return true;})()";
    return wait_ui(p, script);
  }
  static json split_of(const json& s, std::size_t index = 0) {
    const json& tabs = s["view_model"]["tabs"];
    return tabs.is_array() && tabs.size() > index ? tabs[index]["split"] : json();
  }
  static json rect_of(testing::LumraProcess& p, const std::string& selector) {
    return ui(p, "(function(){var r=document.querySelector(" + json(selector).dump() +
                     ").getBoundingClientRect();return {x:r.x,y:r.y,w:r.width,h:r.height};})()");
  }
  void go(testing::LumraProcess& p, const std::string& typed) {
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "a"});
    keys(typed);
    key("Return");
  }
  // The tab's menu, opened by a right click, splits the only tab.
  void split_by_menu(testing::LumraProcess& p) {
    ASSERT_TRUE(wait_ui(p, shown(testid("tab"))));
    press(p, testid("tab"), 3);
    ASSERT_TRUE(mark_menu_item(p, "Разделить экран", "menu-split"));
    press(p, testid("menu-split"));
    ASSERT_TRUE(eventually(p, [](const json& s) { return split_of(s).is_object(); }));
  }
};

TEST_F(SplitE2e, ASplitTabKeepsItsSecondPageAndDividerAcrossARestart) {
  LocalSite site;
  site.page("left", "Левая", "<h1>Левая страница</h1>");
  site.page("right", "Правая", "<h1>Правая страница</h1>");
  auto p = start({site.url("left")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Левая"; }));

  // The tab's menu splits it: the new-tab page opens on the right with the focus.
  ASSERT_NO_FATAL_FAILURE(split_by_menu(*p));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return split_of(s)["url"] == "lumra://newtab"; }));
  // An address typed now goes into the right pane.
  go(*p, site.typed("right"));
  const std::string right = site.url("right");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const json split = split_of(s);
    return split.is_object() && split["url"] == right && split["title"] == "Правая";
  }));
  EXPECT_EQ(state(*p)["tabs"][0]["url"], site.url("left"));
  // The tab's own page takes the left half.
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& b = s["tabs"][0]["bounds"];
    return b.is_object() && std::abs(b["w"].get<double>() - (s["client"]["w"].get<double>() - 7) / 2) < 2;
  }));

  // The divider dragged to the left: the pages follow, the ratio is kept.
  ASSERT_TRUE(wait_ui(*p, shown(testid("split-divider"))));
  const json d = rect_of(*p, testid("split-divider"));
  const double x = d["x"].get<double>() + 3, y = d["y"].get<double>() + d["h"].get<double>() / 2;
  ASSERT_TRUE(x_server().drag(x, y, x - 250, y));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json split = split_of(s);
    return split.is_object() && split["ratio"].get<double>() < 0.4 && split["ratio"].get<double>() > 0.05;
  }));
  const json moved = state(*p);
  const double ratio = split_of(moved)["ratio"].get<double>();
  const double left = moved["tabs"][0]["bounds"]["w"].get<double>();
  EXPECT_LT(left, (moved["client"]["w"].get<double>() - 7) / 2 - 150);
  finish(*p);

  // After a restart the tab comes back split, with the same divider.
  auto q = start();
  ASSERT_TRUE(eventually(*q, [&](const json& s) {
    const json split = split_of(s);
    return s["tabs"].size() == 1 && split.is_object() && split["url"] == right &&
           std::abs(split["ratio"].get<double>() - ratio) < 1e-6;
  }));
  EXPECT_TRUE(eventually(*q, [&](const json& s) {
    const json& b = s["tabs"][0]["bounds"];
    return b.is_object() && std::abs(b["w"].get<double>() - left) < 1.5;
  }));
  EXPECT_TRUE(wait_ui(*q, shown(testid("split-divider"))));
  EXPECT_TRUE(eventually(*q, [](const json& s) { return split_of(s)["title"] == "Правая"; }));
  // For people to look at: the two pages and the divider between them.
  std::filesystem::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*q, std::filesystem::path(LUMRA_SHOTS_DIR) / "split_view.png"));
  finish(*q);
}

TEST_F(SplitE2e, SwitchingWorkspacesReplacesTheTabsAndBack) {
  LocalSite site;
  site.page("a", "Первая", "<h1>Первая</h1>");
  site.page("b", "Вторая", "<h1>Вторая</h1>");
  auto p = start({site.url("a")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Первая"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));

  const auto open_spaces = [&] {
    press(*p, testid("menu"));
    ASSERT_TRUE(wait_ui(*p, shown(testid("menu-spaces"))));
    press(*p, testid("menu-spaces"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "spaces"; }));
  };
  const auto create = [&](const std::string& name, std::size_t count) {
    open_spaces();
    ASSERT_TRUE(wait_ui(*p, shown(testid("space-new"))));
    // The last notice shows over the panel's foot for a few seconds.
    ASSERT_TRUE(wait_ui(*p, "document.querySelector('.toast').hidden"));
    press(*p, testid("space-new"));
    ASSERT_TRUE(wait_ui(*p, "document.activeElement&&document.activeElement.matches('.dialog-form input')"));
    keys(name);
    key("Return");
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      const json& w = s["view_model"]["workspaces"];
      return w.is_array() && w.size() == count && w.back()["name"] == name && w.back()["active"] == true;
    }));
  };
  create("Work", 1);
  create("Home", 2);
  EXPECT_EQ(state(*p)["status"],
            "Пространство «Home» создано из текущих вкладок.");
  // In "Home" the tab goes elsewhere; the session save follows it there.
  go(*p, site.typed("b"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Вторая"; }));

  const auto switch_to = [&](int row, const std::string& title, const std::string& status) {
    open_spaces();
    const std::string selector = ".panel-spaces [data-testid=\"space-row\"]:nth-of-type(" + std::to_string(row) + ")";
    ASSERT_TRUE(wait_ui(*p, shown(selector)));
    press(*p, selector);
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      return s["tabs"].size() == 1 && s["tabs"][0]["title"] == title && s["status"] == status &&
             s["open_panel"].is_null() && s["view_model"]["closedTabs"].empty();
    }));
  };
  switch_to(1, "Первая", "Открыто пространство «Work».");
  EXPECT_EQ(state(*p)["tabs"][0]["url"], site.url("a"));
  switch_to(2, "Вторая", "Открыто пространство «Home».");
  EXPECT_EQ(state(*p)["tabs"][0]["url"], site.url("b"));
  finish(*p);
}

// With the right pane selected, the star, Ctrl+D and Ctrl+F act on the
// pane's page: the bookmark is the pane's address and the find bar opens
// there and takes what is typed next.
TEST_F(SplitE2e, TheSelectedPaneTakesTheStarBookmarkKeyAndFindBar) {
  LocalSite site;
  site.page("left", "Левая", "<p>left side words</p>");
  site.page("right", "Правая", "<p>right side needle words</p>");
  auto p = start({site.url("left")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Левая"; }));
  ASSERT_NO_FATAL_FAILURE(split_by_menu(*p));
  go(*p, site.typed("right"));
  const std::string left = site.url("left"), right = site.url("right");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return split_of(s)["title"] == "Правая" && s["view_model"]["pane"] == 1 && s["view_model"]["url"] == right;
  }));
  const auto bookmarked = [&](const std::string& url) {
    return "(LumraUi.app.state.bookmarks||[]).some(function(b){return b.url===" + json(url).dump() + ";})";
  };

  ASSERT_TRUE(press(*p, testid("star")));
  ASSERT_TRUE(wait_ui(*p, bookmarked(right)));
  EXPECT_TRUE(wait_ui(*p, "!" + bookmarked(left)));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["bookmarked"] == true; }));
  // Ctrl+D from the bars takes the same page's bookmark away again.
  chord({"Control_L", "d"});
  ASSERT_TRUE(wait_ui(*p, "!" + bookmarked(right)));
  EXPECT_TRUE(wait_ui(*p, "!" + bookmarked(left)));

  // Ctrl+F: the find bar in the pane, which keeps the keys typed next.
  chord({"Control_L", "f"});
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('__lumra_find_host')!==null", "pane"));
  keys("needle");
  EXPECT_TRUE(wait_tab(*p, "CSS.highlights.get('lumra-find')&&CSS.highlights.get('lumra-find').size===1", "pane"));
  EXPECT_EQ(tab(*p, "document.getElementById('__lumra_find_host')===null"), true) << "no find bar on the left";
  finish(*p);
}

// The tab menu as a person reads it: a new tab asked for on a tab opens
// right of it, and after the sides are swapped the closing item names the
// side the second page now stands on.
TEST_F(SplitE2e, TheTabMenuOpensBesideItsTabAndFollowsTheSwap) {
  LocalSite site;
  for (const char* name : {"one", "two", "three"}) site.page(name, name, std::string("<p>") + name + "</p>");
  auto p = start({site.url("one"), site.url("two"), site.url("three")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 3 && s["tabs"][2]["title"] == "three"; }));
  const auto tab_el = [&](std::size_t i) {
    return ".tab[data-id=\"" + std::to_string(state(*p)["tabs"][i]["view_id"].get<std::uint64_t>()) + "\"]";
  };
  const std::string first = tab_el(0);
  ASSERT_TRUE(wait_ui(*p, shown(first)));
  press(*p, first, 3);
  ASSERT_TRUE(mark_menu_item(*p, "Новая вкладка справа", "menu-new-right"));
  press(*p, testid("menu-new-right"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 4 && s["active"] == 1 && s["tabs"][0]["url"] == site.url("one") &&
           s["tabs"][2]["url"] == site.url("two");
  })) << state(*p)["tabs"].dump();

  // The first tab split, then its sides swapped from its menu.
  ASSERT_TRUE(press(*p, first));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 0; }));
  press(*p, first, 3);
  ASSERT_TRUE(mark_menu_item(*p, "Разделить экран", "menu-split"));
  press(*p, testid("menu-split"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return split_of(s).is_object(); }));
  press(*p, first, 3);
  ASSERT_TRUE(mark_menu_item(*p, "Закрыть правую панель", "menu-close-right"));
  ASSERT_TRUE(mark_menu_item(*p, "Поменять стороны", "menu-swap"));
  press(*p, testid("menu-swap"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return split_of(s)["flipped"] == true; }));
  press(*p, first, 3);
  ASSERT_TRUE(mark_menu_item(*p, "Закрыть левую панель", "menu-close-left"));
  EXPECT_EQ(ui(*p, "[...document.querySelectorAll('button.menu-item')].some(function(b){"
                   "return b.textContent.trim()==='Закрыть правую панель';})"),
            false);
  press(*p, testid("menu-close-left"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return split_of(s).is_null(); }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
