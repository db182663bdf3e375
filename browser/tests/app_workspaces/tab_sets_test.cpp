/*
 * Exercises saving, opening, renaming and deleting named sets of tabs. Every operation takes a
 * context that joins the fixture's tabs with a local store, and the tests then read the outcome
 * from the stored sets, the tab list and the host's status text. Names are matched the same way
 * throughout: Latin case is ignored, Cyrillic case is not.
 */
#include "app/tab_sets/tab_sets.hpp"

#include <string>
#include <vector>

#include "app_tabs/tabs_fixture.hpp"

namespace lumra::app::tab_sets {
namespace {

using Names = std::vector<std::string>;

class TabSets : public tabs::test::TabsFixture {
 protected:
  SetContext ctx() { return SetContext{tabs(), store, [this] { ++store_saves; }}; }
  Names set_names() const {
    Names out;
    for (const auto& s : store.saved_sets) out.push_back(s.name);
    return out;
  }

  storage::Store store{};
  int store_saves = 0;
};

TEST_F(TabSets, SavingMatchesNamesIgnoringOnlyLatinCase) {
  auto x = ctx();
  (void)open("https://p.test/", true, true);
  // Only a private tab is open, and private tabs are not saved, so a valid name still creates no
  // set.
  save_tab_set(x, "Чтение");
  EXPECT_EQ(host->status, "Нет вкладок, которые можно сохранить.");
  (void)open("https://a.test/");
  (void)open("https://b.test/");
  struct Step {
    std::string name;
    Names after;
    std::string status;
  };
  // The steps share one store, so each list builds on the one before. "READ LATER" replaces "Read
  // later" and takes the new spelling, while "чтение" becomes a third set beside "Чтение". Three
  // tabs are open but the status counts 2, as the private one is left out.
  for (const Step& s : {Step{"  Read later ", {"Read later"}, "Набор «Read later» сохранён: 2 вкладок."},
                        Step{"READ LATER", {"READ LATER"}, "Набор «READ LATER» сохранён: 2 вкладок."},
                        Step{"Чтение", {"READ LATER", "Чтение"}, "Набор «Чтение» сохранён: 2 вкладок."},
                        Step{"чтение", {"READ LATER", "Чтение", "чтение"}, "Набор «чтение» сохранён: 2 вкладок."},
                        Step{"  ", {"READ LATER", "Чтение", "чтение"}, "Дай набору название."}}) {
    SCOPED_TRACE(s.name);
    save_tab_set(x, s.name);
    EXPECT_EQ(set_names(), s.after);
    EXPECT_EQ(host->status, s.status);
  }
  EXPECT_EQ(store.saved_sets[0].created, clock.unix_seconds());
  EXPECT_EQ(store.saved_sets[0].tabs.size(), 2u);
  EXPECT_EQ(host->panel, "sets");
}

TEST_F(TabSets, OpeningAddsTheTabsAfterTheOpenOnesAndActivatesTheFirst) {
  (void)open("https://open.test/");
  storage::SavedSet set{.name = "Утро"};
  for (const char* url : {"https://one.test/", "https://two.test/", "https://three.test/"}) {
    storage::SessionTab tab;
    tab.url = url;
    tab.title = std::string("T ") + url;
    tab.group = "news";
    set.tabs.push_back(tab);
  }
  store.saved_sets.push_back(set);
  store.saved_sets.push_back({.name = "Пусто"});
  auto x = ctx();
  open_saved_set(x, "утро");  // Cyrillic case differs: no such set
  EXPECT_EQ(state.list.size(), 1u);
  // An unknown name is passed over in silence, without a status.
  EXPECT_EQ(host->status, "");
  open_saved_set(x, "Утро");
  ASSERT_EQ(state.list.size(), 4u);
  EXPECT_EQ(state.list[1].url, "https://one.test/");
  EXPECT_EQ(state.list[1].title, "T https://one.test/");
  EXPECT_EQ(state.list[3].group, "news");
  // One tab was open at index 0, so the three added ones take 1 to 3 and the first of them becomes
  // active.
  EXPECT_EQ(state.active, 1u);
  EXPECT_EQ(host->status, "Набор «Утро» открыт: 3 вкладок.");
  // A set without tabs still opens and reports 0; the tab list keeps its four entries.
  open_saved_set(x, "Пусто");
  EXPECT_EQ(state.list.size(), 4u);
  EXPECT_EQ(host->status, "Набор «Пусто» открыт: 0 вкладок.");
}

TEST_F(TabSets, RenamingRefusesAnotherSetsNameAndDeletingAlwaysAnswers) {
  store.saved_sets = {{.name = "Work"}, {.name = "Home"}};
  auto x = ctx();
  // "home" differs from the other set's "Home" only in Latin case, so it counts as taken and both
  // names stay.
  rename_tab_set(x, "Work", "home");
  EXPECT_EQ(host->status, "Набор «home» уже есть.");
  EXPECT_EQ(set_names(), (Names{"Work", "Home"}));
  rename_tab_set(x, "work", "WORK");  // its own name in other Latin case
  EXPECT_EQ(set_names(), (Names{"WORK", "Home"}));
  EXPECT_EQ(host->status, "Набор переименован в «WORK».");
  // Cleared so that the message of the previous rename cannot hide whether a blank name sets a
  // status.
  host->status.clear();
  rename_tab_set(x, "WORK", "   ");
  EXPECT_EQ(host->status, "");
  delete_tab_set(x, "nothing");
  EXPECT_EQ(host->status, "Набор вкладок удалён.");
  delete_tab_set(x, "HOME");
  EXPECT_EQ(set_names(), (Names{"WORK"}));
}

}  // namespace
}  // namespace lumra::app::tab_sets
