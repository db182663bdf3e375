/*
 * Checks how tabs are moved, pinned and grouped, with a strip of one-letter tabs so that an order
 * reads as a word such as "cabde". Each test builds the strip, sends commands through the
 * dispatcher and reads the order, the group labels and the active letter. Labels live on the tabs,
 * while the collapsed names are a separate set in the state, so a group command may change one and
 * not the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tab_order/tab_order.hpp"
#include "app/tabs/activate.hpp"
#include "app_chrome/chrome_fixture.hpp"

namespace lumra::app::chrome::test {
namespace {

class TabOrder : public ChromeFixture {
 protected:
  // Tabs named by one letter each ("https://a.test/" ...), the active one given.
  void strip(const std::string& letters, std::size_t active) {
    // The tabs open without being selected; the active one is chosen once at the end.
    for (char c : letters) open("https://" + std::string(1, c) + ".test/", false);
    tabs::Tabs t = tabs();
    tabs::activate_tab(t, active);
  }
  std::string order() const {
    std::string out;
    for (const auto& tab : state.list) out += tab.url[8];
    return out;
  }
  std::uint64_t id_of(char letter) const {
    for (const auto& tab : state.list)
      if (tab.url[8] == letter) return tab.id;
    // Zero stands for "no such letter"; the tests ask only for letters they have opened.
    return 0;
  }
  char active_letter() const { return state.list[state.active].url[8]; }
};

TEST_F(TabOrder, MoveTable) {
  // The index is kept as text and goes into the message as written. It is the tab's final place: a
  // moved to 4 gives "bcdea", and 99 is cut back to the same last place.
  struct Case {
    char tab;
    const char* index;
    std::string expected;
  };
  const Case cases[] = {
      {'c', "0", "cabde"}, {'a', "99", "bcdea"}, {'a', "4", "bcdea"}, {'e', "1", "aebcd"},
      {'b', "1", "abcde"},  // its own place: nothing, not even a save
  };
  for (const Case& c : cases) {
    // Each case starts from a new "abcde" with b active, so no case depends on the one before.
    state.list.clear();
    strip("abcde", 1);
    const int saves = host->saves;
    send(R"({"cmd": "moveTab", "id": )" + std::to_string(id_of(c.tab)) + R"(, "index": )" + c.index + "}");
    EXPECT_EQ(order(), c.expected) << c.tab << " to " << c.index;
    // The active tab is followed by identity: moving c to the front pushes b from index 1 to 2,
    // and b must stay active.
    EXPECT_EQ(active_letter(), 'b') << c.tab << " to " << c.index;
    EXPECT_EQ(host->saves, saves + (c.expected == "abcde" ? 0 : 1));
  }
}

TEST_F(TabOrder, PinningGoesBehindThePinnedTabsAndUnpinningToTheEnd) {
  strip("abcde", 1);
  // One command both pins and unpins, depending on the tab's present state.
  const auto pin = [&](char letter) { send(R"({"cmd": "pinTab", "id": )" + std::to_string(id_of(letter)) + "}"); };
  pin('d');
  EXPECT_EQ(order(), "dabce");
  pin('c');
  // d is pinned already, so c goes right behind it and not to the very front.
  EXPECT_EQ(order(), "dcabe");
  EXPECT_TRUE(state.list[1].pinned);
  pin('d');
  // The unpinned d goes to the end, not back to its old place between c and e.
  EXPECT_EQ(order(), "cabed");
  EXPECT_FALSE(state.list[4].pinned);
  EXPECT_EQ(active_letter(), 'b');
  // Moving ignores pinning: a pinned tab may go behind unpinned ones.
  send(R"({"cmd": "moveTab", "id": )" + std::to_string(id_of('c')) + R"(, "index": 3})");
  EXPECT_EQ(order(), "abecd");
  EXPECT_TRUE(state.list[3].pinned);
}

TEST_F(TabOrder, GroupNamesAreTrimmedCutAndMatchedIgnoringAsciiCase) {
  // The outer blanks go first, then the name is cut to 24 characters. Cyrillic letters take two
  // bytes each in UTF-8, so the cut counts characters and cannot split one.
  EXPECT_EQ(tab_order::normalize_group_name("  Новости и работа над проектом  "), "Новости и работа над про");
  // Blanks outside ASCII, such as the no-break space, are trimmed too.
  EXPECT_EQ(tab_order::normalize_group_name("\u00A0 x \u2003"), "x");
  tabs::Tab tab;
  tab.group = "News";
  EXPECT_TRUE(tab_order::in_group(tab, "news"));
  tab.group = "Работа";
  // Case is ignored for ASCII letters only, so the Cyrillic capital makes a different group.
  EXPECT_FALSE(tab_order::in_group(tab, "работа"));
}

TEST_F(TabOrder, GroupCommandsTable) {
  struct Case {
    std::vector<std::string> commands;
    std::string labels;  // the tabs' groups joined with "|"
    const char* status;
    bool saved;
  };
  // Each row starts with the labels "|W|w|". Since case is ignored, "w" matches both grouped tabs,
  // which gives the count 2. A name that matches no tab still reports 0 but saves nothing.
  const Case cases[] = {
      {{R"({"cmd": "tabGroup", "id": 1, "name": "  Work  "})"}, "Work|W|w|", "Вкладка в группе «Work».", true},
      {{R"({"cmd": "tabGroup", "id": 2, "name": ""})"}, "||w|", "Метка группы снята.", true},
      {{R"({"cmd": "groupRename", "old": "w", "name": "Home"})"}, "|Home|Home|", "Группа «w» переименована в «Home»: 2 вкладок.", true},
      {{R"({"cmd": "groupRename", "old": "W", "name": " "})"}, "|||", "С группы «W» снято меток: 2.", true},
      {{R"({"cmd": "groupRename", "old": "none", "name": "x"})"}, "|W|w|", "Группа «none» переименована в «x»: 0 вкладок.", false},
      {{R"({"cmd": "groupClear", "name": "nothing"})"}, "|W|w|", "С группы «nothing» снято меток: 0.", false},
      {{R"({"cmd": "groupUngroup", "name": "w"})"}, "|||", "Из группы «w» снята метка: 2 вкладок.", true},
      {{R"({"cmd": "groupCollapse", "name": "   "})"}, "|W|w|", "", false},
      {{R"({"cmd": "groupFocus", "name": "zzz"})"}, "|W|w|", "В группе «zzz» нет вкладок.", false},
  };
  for (const Case& c : cases) {
    state.list.clear();
    strip("abcd", 0);
    state.list[1].group = "W";
    state.list[2].group = "w";
    // Rows name the first two tabs as "id": 1 and "id": 2.
    host->status.clear();
    const int saves = host->saves;
    // Taken by value, because the real ids are written into the text.
    for (std::string command : c.commands) {
      for (const char* key : {R"("id": 1)", R"("id": 2)"}) {
        const auto at = command.find(key);
        if (at == std::string::npos) continue;
        // Position 6 of the key is its digit, so "1" selects the first tab and any other the
        // second.
        const std::size_t index = key[6] == '1' ? 0 : 1;
        command.replace(at, std::string(key).size(), R"("id": )" + id_text(index));
      }
      send(command);
    }
    std::string labels;
    for (const auto& tab : state.list) labels += tab.group + "|";
    // The loop ends with one separator too many: "|W|w||" becomes "|W|w|".
    labels.pop_back();
    EXPECT_EQ(labels, c.labels) << c.commands[0];
    EXPECT_EQ(host->status, c.status) << c.commands[0];
    EXPECT_EQ(host->saves > saves, c.saved) << c.commands[0];
  }
}

TEST_F(TabOrder, CollapseIsExactAndUngroupForgetsIt) {
  strip("ab", 0);
  // No tab carries this label; a name can be collapsed without any members.
  send(R"({"cmd": "groupCollapse", "name": "News"})");
  EXPECT_EQ(host->status, "Группа «News» свёрнута.");
  send(R"({"cmd": "groupCollapse", "name": "news"})");
  // Unlike tab labels, collapsed names are compared exactly, so two spellings are two entries.
  EXPECT_EQ(state.collapsed_groups, (std::set<std::string>{"News", "news"}));
  send(R"({"cmd": "groupCollapse", "name": "News"})");
  EXPECT_EQ(host->status, "Группа «News» развёрнута.");
  send(R"({"cmd": "groupClear", "name": "news"})");
  // Clearing a group takes the labels off but keeps its collapsed mark; ungrouping drops the mark
  // as well.
  EXPECT_TRUE(state.collapsed_groups.contains("news"));
  send(R"({"cmd": "groupUngroup", "name": "news"})");
  EXPECT_TRUE(state.collapsed_groups.empty());
}

TEST_F(TabOrder, FocusAndCloseGroups) {
  strip("abcd", 0);
  state.list[2].group = "Work";
  state.list[3].group = "work";
  send(R"({"cmd": "groupFocus", "name": "WORK"})");
  // Both c and d match "WORK"; the first in the strip is chosen.
  EXPECT_EQ(active_letter(), 'c');
  send(R"({"cmd": "groupFocus", "name": ""})");  // the first tab without a label
  EXPECT_EQ(active_letter(), 'a');
  state.collapsed_groups.insert("Work");
  send(R"({"cmd": "groupClose", "name": "Work"})");
  // Closing ignores case too, so "Work" takes both c and d, and the collapsed mark goes with them.
  EXPECT_EQ(order(), "ab");
  EXPECT_EQ(host->status, "Группа «Work» закрыта: 2 вкладок.");
  EXPECT_TRUE(state.collapsed_groups.empty());
  state.list[0].group = state.list[1].group = "All";
  send(R"({"cmd": "groupClose", "name": "all"})");
  ASSERT_EQ(state.list.size(), 1u);
  // Closing the group that holds every tab leaves one new-tab page instead of an empty strip.
  EXPECT_EQ(state.list[0].url, "lumra://newtab");
}

}  // namespace
}  // namespace lumra::app::chrome::test
