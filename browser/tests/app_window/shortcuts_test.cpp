// The shortcut table, and the keys as they arrive from a page and from the
// UI page.
#include "app/shortcuts/shortcuts.hpp"

#include <algorithm>
#include <regex>
#include <string>

#include "inject/inject_pieces.hpp"
#include "window_fixture.hpp"

namespace lumra::app::test {
namespace {

using nlohmann::json;
using shortcuts::KeyContext;

// Checks the shortcut table as a plain lookup, from a combination's text and the state of the tabs
// to a JSON command, and then the same keys in a running window. The lookup tests also hold the
// table against its neighbours: the command parser, the list the UI page uses and the list in the
// page script. In the window tests a key comes either as a message from a page or as a command
// from the UI page, and the result is read from tabs, panels, settings and the window.
json select(std::uint64_t id) { return {{"cmd", "selectTab"}, {"id", id}}; }

TEST(ShortcutTable, EachCombinationRunsItsCommand) {
  // A context holds the tab ids in order, the index of the active one, and whether that tab is a
  // split pane. Here 12 is active, so ctrl+w closes 12 and ctrl+tab goes to 13.
  const KeyContext three{{11, 12, 13}, 1, false};
  const KeyContext on_last{{11, 12, 13}, 2, false};
  const KeyContext on_first{{11, 12, 13}, 0, false};
  const KeyContext five{{11, 12, 13, 14, 15}, 0, false};
  // With the last value true, ctrl+w turns into closing the split pane instead of the tab.
  const KeyContext pane{{11, 12}, 1, true};
  // With no tabs, the combinations that need one give nothing, while ctrl+t still works.
  const KeyContext none{};
  struct Row {
    const char* combo;
    KeyContext context;
    json expected;  // null: nothing happens
  };
  const json nothing;
  // Digits choose by position, except that 9 means the last tab: among three tabs ctrl+5 gives
  // nothing but ctrl+9 gives 13. Stepping wraps at both ends, so ctrl+tab on 13 goes to 11 and
  // ctrl+shift+tab on 11 goes to 13.
  const Row rows[] = {
      {"ctrl+t", three, {{"cmd", "newTab"}}},
      {"ctrl+t", none, {{"cmd", "newTab"}}},
      {"ctrl+shift+n", three, {{"cmd", "newIncognito"}}},
      {"f5", three, {{"cmd", "reload"}}},
      {"ctrl+r", three, {{"cmd", "reload"}}},
      {"f11", three, {{"cmd", "windowFull"}}},
      {"ctrl+l", three, {{"cmd", "focusBar"}}},
      {"ctrl+shift+t", three, {{"cmd", "reopenTab"}}},
      {"ctrl+w", three, {{"cmd", "closeTab"}, {"id", 12}}},
      {"ctrl+w", pane, {{"cmd", "splitClose"}, {"id", 12}}},
      {"ctrl+w", none, nothing},
      {"ctrl+shift+d", three, {{"cmd", "dupTab"}, {"id", 12}}},
      {"ctrl+m", three, {{"cmd", "muteTab"}, {"id", 12}}},
      {"ctrl+1", three, select(11)},
      {"ctrl+3", three, select(13)},
      {"ctrl+5", three, nothing},
      {"ctrl+5", five, select(15)},
      {"ctrl+9", three, select(13)},
      {"ctrl+9", none, nothing},
      {"ctrl+tab", three, select(13)},
      {"ctrl+tab", on_last, select(11)},
      {"ctrl+shift+tab", on_first, select(13)},
      {"ctrl+shift+tab", three, select(11)},
      {"ctrl+tab", none, nothing},
      {"ctrl++", three, {{"cmd", "zoom"}, {"delta", 0.1}}},
      {"ctrl+=", three, {{"cmd", "zoom"}, {"delta", 0.1}}},
      {"ctrl+equal", three, {{"cmd", "zoom"}, {"delta", 0.1}}},
      {"ctrl+-", three, {{"cmd", "zoom"}, {"delta", -0.1}}},
      {"ctrl+0", three, {{"cmd", "zoom"}, {"delta", 0}}},
      {"alt+arrowleft", three, {{"cmd", "back"}}},
      {"alt+arrowright", three, {{"cmd", "forward"}}},
      {"alt+home", three, {{"cmd", "home"}}},
      {"ctrl+d", three, {{"cmd", "bookmark"}}},
      {"ctrl+f", three, {{"cmd", "findInPage"}}},
      {"ctrl+shift+b", three, {{"cmd", "toggle"}, {"name", "bookmarksBar"}}},
      {"ctrl+shift+l", three, {{"cmd", "vaultFillCurrent"}}},
      {"ctrl+shift+i", three, {{"cmd", "inspectFocused"}}},
      {"alt+a", three, {{"cmd", "panel"}, {"name", "ai"}}},
      {"ctrl+h", three, {{"cmd", "panel"}, {"name", "history"}}},
      {"ctrl+j", three, {{"cmd", "panel"}, {"name", "downloads"}}},
      {"ctrl+shift+a", three, {{"cmd", "panel"}, {"name", "tabs"}}},
      {"ctrl+shift+o", three, {{"cmd", "panel"}, {"name", "bookmarks"}}},
      {"ctrl+shift+m", three, {{"cmd", "panel"}, {"name", "profile"}}},
      {"shift+escape", three, {{"cmd", "panel"}, {"name", "tasks"}}},
      {"ctrl+shift+delete", three, {{"cmd", "panel"}, {"name", "clean"}}},
      // Exact texts only: upper case, another modifier order, unknown keys.
      {"ctrl+T", three, nothing},
      {"shift+ctrl+t", three, nothing},
      {"alt+ctrl+t", three, nothing},
      {"ctrl+q", three, nothing},
      {"", three, nothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.combo);
    const auto got = shortcuts::command_for(row.combo, row.context);
    // A null expectation means no command at all, which is different from a command with empty
    // content.
    if (row.expected.is_null()) {
      EXPECT_FALSE(got.has_value()) << got->dump();
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, row.expected);
    }
  }
}

// Every command the table names is one the UI command handler knows (a
// command of a feature not built yet answers so, never silently).
TEST(ShortcutTable, EveryCommandItNamesIsAUiCommand) {
  // Two tabs are enough for the listed keys that depend on tabs, such as ctrl+w and ctrl+1, to
  // give a command.
  const KeyContext k{{1, 2}, 0, false};
  for (const char* combo : {"ctrl+t", "ctrl+shift+n", "f5", "f11", "ctrl+l", "ctrl+shift+t", "ctrl+w", "ctrl+shift+d",
                            "ctrl+m", "ctrl+1", "ctrl+tab", "ctrl++", "alt+arrowleft", "alt+home", "ctrl+d", "ctrl+f",
                            "ctrl+shift+b", "ctrl+shift+l", "ctrl+h"}) {
    SCOPED_TRACE(combo);
    const auto command = shortcuts::command_for(combo, k);
    ASSERT_TRUE(command.has_value());
    // The command is written out as text and parsed as one from the UI page would be, so a name or
    // field the parser does not accept shows up here.
    EXPECT_TRUE(chrome::parse_chrome_command(command->dump()).has_value()) << command->dump();
  }
}

// The UI page takes from its fields exactly the combinations of the table:
// each listed one runs a command, and typing and editing keys are not listed.
TEST(ShortcutTable, TheUiPageListIsTheWholeTableAndNothingElse) {
  // Nine tabs are needed because the digit keys depend on the count: with fewer, a listed key such
  // as ctrl+8 would give no command and fail the loop.
  const KeyContext nine{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, false};
  const std::vector<std::string> listed = shortcuts::table_combos();
  for (const std::string& combo : listed) EXPECT_TRUE(shortcuts::command_for(combo, nine).has_value()) << combo;
  for (const char* combo : {"ctrl+t", "ctrl+9", "ctrl+w", "ctrl+tab", "f5", "f11", "shift+escape", "ctrl+0", "alt+a"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), combo), listed.end()) << combo;
  // These stay with the text field or the page: they must be missing from the list and give no
  // command either.
  for (const char* typed : {"shift+f", "f", "shift+f5", "ctrl+backspace", "ctrl+arrowleft", "ctrl+shift+arrowright",
                            "alt+enter", "ctrl+a", "ctrl+z", "f1", "f12", "alt+f"}) {
    EXPECT_EQ(std::find(listed.begin(), listed.end(), typed), listed.end()) << typed;
    EXPECT_FALSE(shortcuts::command_for(typed, nine).has_value()) << typed;
  }
}

// The window takes from a page exactly the keys the page script would
// withhold from it: the page keeps its own (copying, Escape) and the ones
// the script leaves it.
TEST(ShortcutTable, TheKeysTakenFromPagesAreThoseThePageScriptForwards) {
  const auto script = assets::inject::find_piece("keys.js");
  ASSERT_TRUE(script.has_value());
  const std::string text(*script);
  // The list is read out of the script's source between two fixed pieces of text. Rewording either
  // of them in the script breaks this test even when the keys are unchanged.
  const auto from = text.find("FORWARDED_KEYS = {};");
  const auto to = text.find("].forEach", from);
  // Checked before cutting, since a start that was not found would make substr throw.
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string list = text.substr(from, to - from);
  // Captures the text between each pair of double quotes, so every quoted string in the cut part
  // counts as a combination.
  const std::regex quoted("\"([^\"]+)\"");
  int forwarded = 0;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it, ++forwarded)
    EXPECT_TRUE(shortcuts::taken_from_pages((*it)[1].str())) << (*it)[1].str();
  // Without a lower limit, a list that could no longer be read would pass with no key checked.
  EXPECT_GT(forwarded, 20);
  EXPECT_TRUE(shortcuts::taken_from_pages("shift+escape"));
  // Some of these, such as ctrl+1, ctrl+h and ctrl+j, do have a command in the table. Having a
  // command and being taken from a page are separate questions.
  for (const char* kept : {"ctrl+c", "ctrl+v", "ctrl+a", "escape", "l", "shift+l", "ctrl+1", "ctrl+h", "ctrl+j", "tab"})
    EXPECT_FALSE(shortcuts::taken_from_pages(kept)) << kept;
}

class KeysTest : public WindowFixture {
 protected:
  // The window is made after the base set-up, and b is opened last, so b is the active tab when
  // each test begins.
  void SetUp() override {
    WindowFixture::SetUp();
    make_window_app();
    a = open_tab("https://a.test/");
    b = open_tab("https://b.test/");
  }
  std::uint64_t a = 0, b = 0;
};

TEST_F(KeysTest, KeysFromTheActivePageRunTheirCommands) {
  // Keys count only from the active tab, so the test first makes sure that b is the one.
  ASSERT_EQ(app().tabs.list.at(app().tabs.active).id, b);
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+t"}});
  ASSERT_EQ(app().tabs.list.size(), 3u);
  const std::uint64_t fresh = app().tabs.list.at(app().tabs.active).id;
  EXPECT_NE(fresh, b);

  // The new tab is the last of three, so the step forward goes round to the front. The message has
  // to come from the new tab, as b is no longer active.
  page_message(fresh, {{"tw", "key"}, {"combo", "ctrl+tab"}}, "lumra://newtab");
  EXPECT_EQ(app().tabs.list.at(app().tabs.active).id, app().tabs.list.front().id) << "the last wraps to the first";

  const std::uint64_t first = app().tabs.list.front().id;
  page_message(first, {{"tw", "key"}, {"combo", "ctrl+w"}});
  // An id that is not in the list gives the list's size as its index, which is how a closed tab is
  // recognised.
  EXPECT_EQ(tab_index(first), app().tabs.list.size()) << "closed";
  EXPECT_EQ(app().tabs.list.size(), 2u);
}

TEST_F(KeysTest, AKeyFromAnInactiveTabOrWithoutTheSecretDoesNothing) {
  page_message(a, {{"tw", "key"}, {"combo", "ctrl+t"}});
  EXPECT_EQ(app().tabs.list.size(), 2u) << "a is not the active tab";
  // Sent from the active tab with the same text as a working key, so only the false flag, the
  // missing proof of origin, can be why nothing happens.
  chrome::page_ipc_dispatch(app(), b, false, json{{"tw", "key"}, {"combo", "ctrl+t"}}.dump(), "https://b.test/");
  EXPECT_EQ(app().tabs.list.size(), 2u) << "page code cannot claim the browser's keys";
}

TEST_F(KeysTest, TheUiPageSendsItsKeysToTheSameTable) {
  // The UI page wraps its key in a command rather than a page message, but the combination has the
  // same spelling.
  command({{"cmd", "key"}, {"combo", "ctrl+1"}});
  EXPECT_EQ(app().tabs.list.at(app().tabs.active).id, a);
  command({{"cmd", "key"}, {"combo", "f11"}});
  // The layout's own flag and the real state of the window are both checked, because the first
  // could change without the second.
  EXPECT_TRUE(app().tabs.layout.window_fullscreen);
  EXPECT_TRUE(window().fullscreen());
}

TEST_F(KeysTest, APanelKeyOpensItsPanelAndNeverClosesIt) {
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+h"}});
  EXPECT_EQ(app().ui.open_panel, "history");
  // The same key again must leave the panel open, so these keys set the panel rather than toggle
  // it; another panel's key then replaces it.
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+h"}});
  EXPECT_EQ(app().ui.open_panel, "history");
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+j"}});
  EXPECT_EQ(app().ui.open_panel, "downloads");
}

TEST_F(KeysTest, TheBookmarksBarKeyTwiceLeavesTheSettingAsItWas) {
  // The starting value is read and not assumed, so the test holds whichever way the setting
  // begins.
  const bool before = app().store.settings.bookmarks_bar;
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+shift+b"}});
  EXPECT_NE(app().store.settings.bookmarks_bar, before);
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+shift+b"}});
  EXPECT_EQ(app().store.settings.bookmarks_bar, before);
}

TEST_F(KeysTest, DeveloperToolsOpenForTheActivePage) {
  page_message(b, {{"tw", "key"}, {"combo", "ctrl+shift+i"}});
  // Checked before the element is read, and exactly one entry shows that the key ran once.
  ASSERT_EQ(extras().inspected.size(), 1u);
  EXPECT_EQ(extras().inspected[0], view_id_of(b));
}

}  // namespace
}  // namespace lumra::app::test
