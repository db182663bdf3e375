// The view model of a small fixed App, compared member by member with the
// values the UI page is meant to receive.

#include <filesystem>
#include <fstream>
#include <set>

#include "app/state/view_model.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/split_view.hpp"
#include "base/json_value.hpp"
#include "storage/profile_paths.hpp"
#include "app_state/state_fixture.hpp"

namespace lumra::app::test {
namespace {

// Starts from the default store and overwrites a few settings and lists, so a setting not named
// here keeps whatever default_store() gives it. A changed default can therefore alter the view
// model without any edit in this file.
storage::Store fixed_store() {
  storage::Store store = storage::default_store();
  auto& s = store.settings;
  s.ui_style = "chrome";
  s.bookmarks_bar = false;
  s.memory_saver = false;
  s.ms_tip_dismissed = false;
  // The third entry has no title. The golden history row keeps it empty and does not put the
  // address in its place.
  store.history = {{"https://one.test/", "One", 10}, {"https://two.test/", "Two", 20}, {"https://three.test/", "", 30}};
  // This is the address of the second tab, the active one, which is why the golden text has
  // "bookmarked" true.
  store.bookmarks = {{"http://192.168.0.1/x", "Router"}};
  storage::Workspace w;
  w.id = 7;
  w.name = "W";
  w.icon = "w";
  w.tabs.resize(2);
  store.workspaces = {w};
  store.workspace_active = 7;
  storage::SavedSet set;
  set.name = "S";
  set.created = 100;
  // Gives titles t0 to t4. The golden row counts all 5 but lists only t0 to t3, so the title list
  // is cut at four while the count is not.
  for (int i = 0; i < 5; ++i) set.tabs.push_back(storage::SessionTab{.url = "https://s.test/", .title = "t" + std::to_string(i)});
  store.saved_sets = {set};
  // The host is in capitals while the tab's address is in small letters, so the rule applies only
  // if case is ignored. The number 5 has bits 0 and 2 set, and the site rule test expects exactly
  // notif and cam from it.
  store.site_rules = {storage::SiteRule{.host = "EXAMPLE.com", .protection = false, .youtube = false, .perms = 5}};
  return store;
}

class ViewModelGolden : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    // Seeded by an earlier version, before the music files had a header:
    // such files stay, and list on every site.
    const auto folder = storage::profile_dir("default") / "userscripts";
    // The files are written before make_app(), so the app finds them however early it reads the
    // folder.
    std::filesystem::create_directories(folder);
    // With no header to read, the golden rows take the name from the file name without ".js" and
    // leave author, description and version empty.
    std::ofstream(folder / "music-background.js") << "// Музыка в фоновой вкладке.\n";
    std::ofstream(folder / "music-region.js") << "// Кнопка «Регион».\n";
    make_app({.store = fixed_store()});
    a_ = open_tab("https://example.com/page");
    b_ = open_tab("http://192.168.0.1/x");
    // Taken after both tabs are open, so that adding a tab cannot leave the reference dangling.
    Tab& a = app().tabs.list.at(0);
    a.title = "A";
    a.group = "work";
    a.webview.reset();  // discarded
    // 12.25 is exact in binary, so it is a true halfway case: the golden 12.3 needs halves rounded
    // away from zero, where rounding to even would give 12.2.
    a.heap_mb = 12.25;
    // Goes out as the whole number 3, again with the half rounded up.
    a.scroll_y = 2.5;
    a.favicon = "data:a";
    // The tab row sends the empty title as it is, while the task row for the same tab shows the
    // address instead.
    app().tabs.list.at(1).title = "";
    // Cleared by hand so that the golden "loading" values do not depend on whether a load has
    // finished.
    for (Tab& t : app().tabs.list) t.loading = t.settling = false;
    // Of these 13 entries the golden text holds only their number, as "closedCount".
    for (int i = 0; i < 13; ++i) {
      app().tabs.closed_tabs.push_back(tabs::ClosedTab{.url = "https://c" + std::to_string(i) + ".test/", .title = "c" + std::to_string(i)});
    }
    downloads::DlEntry d;
    d.id = 3;
    d.name = "f.zip";
    d.url = "https://dl.test/f.zip";
    d.path = "/tmp/f.zip";
    // The total size is not set, and the golden row gives it as -1.
    d.bytes = 10;
    // A paused download still counts in "dlActive", which is 1, though its "canPause" is false.
    d.state = "paused";
    d.tab = 9;
    d.created = 5;
    app().downloads.list = {d};
    auto& mem = app().tabs.memory_stats;
    // 16384 / 1024 = 16, the number of gigabytes named in the golden "recWhy" sentence.
    mem.total_mb = 16384;
    // Sent as 2008.0: the free amount is rounded to whole megabytes, while the percentage below
    // keeps one decimal, 12.25 becoming 12.3.
    mem.available_mb = 2007.5;
    mem.free_pct = 12.25;
    app().tabs.on_ac = 2;
    app().tabs.list.at(1).zoom = 1.5;
    // The host counts below add up to 36, so the golden 300 can come only from this total and not
    // from summing the hosts.
    bridge().blocked.total = 300;
    bridge().blocked.yt = 2;
    // Seven hosts for a list of five. By count they run b 9, c 9, f 7, a 5, e 3, so g with 2 and d
    // with 1 fall out, and the tie leaves b before c.
    bridge().blocked.hosts = {{"a", 5}, {"b", 9}, {"c", 9}, {"d", 1}, {"e", 3}, {"f", 7}, {"g", 2}};
    // The host of the active tab, so its 4 becomes "siteBlocked".
    bridge().blocked.sites = {{"192.168.0.1", 4}};
  }

  std::uint64_t a_ = 0, b_ = 0;
};

// Parsed before use, so layout and member order here do not matter, and 3 equals 3.0 in the
// comparison. Only the members listed are checked by value. Tab 2 is the active one because it was
// opened last, and the page-level members such as "url", "security" and "zoom" describe it.
// "chromeTop" is the sum of the three bars above it: 40 + 46 + 0 = 86, with the bookmarks bar
// switched off in the store.
const char* kGolden = R"json({
  "tabs": [
    {"id": 1, "title": "A", "url": "https://example.com/page", "active": false, "loading": false, "pinned": false,
     "incognito": false, "muted": false, "sleeping": true, "frozen": false, "wid": false, "msBlock": "",
     "canDiscard": false, "favicon": "data:a", "scrollY": 3, "group": "work", "heap": 12.3, "private": 0.0,
     "cpu": 0.0, "pid": 0, "idle": 0, "discardable": false, "split": null},
    {"id": 2, "title": "", "url": "http://192.168.0.1/x", "active": true, "loading": false, "pinned": false,
     "incognito": false, "muted": false, "sleeping": false, "frozen": false, "wid": true, "msBlock": "активная",
     "canDiscard": false, "favicon": "", "scrollY": 0, "group": "", "heap": 0.0, "private": 0.0,
     "cpu": 0.0, "pid": 0, "idle": 0, "discardable": false, "split": null}
  ],
  "tasks": [
    {"id": 1, "title": "A", "url": "https://example.com/page", "pid": 0, "mb": 0.0, "cpu": 0.0, "sleeping": true,
     "frozen": false, "block": "", "canDiscard": false},
    {"id": 2, "title": "http://192.168.0.1/x", "url": "http://192.168.0.1/x", "pid": 0, "mb": 0.0, "cpu": 0.0,
     "sleeping": false, "frozen": false, "block": "активная", "canDiscard": false}
  ],
  "sleeping": 1,
  "closedCount": 13,
  "workspaces": [{"id": 7, "name": "W", "icon": "w", "count": 2, "active": true}],
  "workspaceActive": 7,
  "sets": [{"name": "S", "count": 5, "created": 100, "titles": ["t0", "t1", "t2", "t3"]}],
  "history": [{"url": "https://one.test/", "title": "One", "ts": 10}, {"url": "https://two.test/", "title": "Two", "ts": 20},
              {"url": "https://three.test/", "title": "", "ts": 30}],
  "bookmarks": [{"url": "http://192.168.0.1/x", "title": "Router"}],
  "bookmarkCount": 1,
  "historyCount": 3,
  "downloads": [{"id": 3, "name": "f.zip", "url": "https://dl.test/f.zip", "path": "/tmp/f.zip", "bytes": 10, "total": -1,
                 "speed": 0, "state": "paused", "reason": "", "created": 5, "finished": 0, "canPause": false}],
  "dlActive": 1,
  "pane": 0,
  "url": "http://192.168.0.1/x",
  "title": "",
  "canBack": false,
  "canForward": false,
  "loading": false,
  "bookmarked": true,
  "incognito": false,
  "blocked": 300,
  "ytBlocked": 2,
  "siteBlocked": 4,
  "topBlocked": [{"host": "b", "n": 9}, {"host": "c", "n": 9}, {"host": "f", "n": 7}, {"host": "a", "n": 5},
                 {"host": "e", "n": 3}],
  "security": {"level": "http", "label": "Соединение без HTTPS", "host": "192.168.0.1", "https": false,
               "protected": true, "internal": false, "warning": null, "youtube": true, "youtubeHost": false,
               "perms": {"notif": false, "geo": false, "cam": false, "mic": false}},
  "zoom": 1.5,
  "videoFullscreen": false,
  "chromeTabbar": 40.0,
  "chromeToolbar": 46.0,
  "chromeBookmarks": 0.0,
  "chromeTop": 86.0,
  "memTotalMb": 16384.0,
  "memFreeMb": 2008.0,
  "memFreePct": 12.3,
  "batteryPct": null,
  "batteryCharging": true,
  "msTip": true,
  "recMode": "balanced",
  "recWhy": "16 ГБ ОЗУ и 2 вкладок: сбалансированный режим подходит лучше всего.",
  "memorySaverMode": "off",
  "uiStyle": "chrome",
  "bkBookmarks": true,
  "searchEngine": "google",
  "appVersion": "1.3.2",
  "brand": "LUMRA",
  "updateText": null,
  "vault": null,
  "vaultPrompt": null,
  "userscriptsSite": {"url": "http://192.168.0.1/x", "tabId": 2, "total": 2, "count": 2, "scripts": [
    {"author": "", "description": "", "enabled": true, "id": "legacy-f8c0607f2011", "menu": [],
     "name": "music-background", "noframes": false, "runAt": "document-start", "version": ""},
    {"author": "", "description": "", "enabled": true, "id": "legacy-4382e6a46a09", "menu": [],
     "name": "music-region", "noframes": false, "runAt": "document-start", "version": ""}]},
  "panel": null,
  "tabMenu": null,
  "downloadBubble": null
})json";

// Reads one member name per line and skips empty lines. If the file cannot be opened the set is
// empty, so the comparison with a filled view model fails instead of passing unnoticed.
std::set<std::string> expected_keys() {
  std::ifstream in(std::filesystem::path(LUMRA_TESTS_DIR) / "app_state" / "view_model_keys.txt");
  std::set<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) keys.insert(line);
  }
  return keys;
}

// Walks the golden members, not those of the view model, so a member missing from the golden text
// goes unnoticed here; the next test compares the full set of names.
TEST_F(ViewModelGolden, MembersMatchTheirRows) {
  // The golden text holds history, bookmarks and downloads, so the default flags must include all
  // three lists.
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  // Kept in a named variable because items() only refers to the object; calling it on the parse
  // result inside the loop header could leave it dangling.
  const nlohmann::json golden = nlohmann::json::parse(kGolden);
  for (const auto& [key, want] : golden.items()) {
    ASSERT_TRUE(vm.contains(key)) << key;
    EXPECT_EQ(vm.at(key), want) << key << ": " << vm.at(key).dump();
  }
}

// The sets must be equal both ways: a member added to the view model needs its line in
// view_model_keys.txt, and one removed must leave that file.
TEST_F(ViewModelGolden, EveryMemberIsPresentAndNoSecretTravels) {
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  std::set<std::string> keys;
  for (const auto& [key, value] : vm.items()) keys.insert(key);
  EXPECT_EQ(keys, expected_keys());
  // These three names stay forbidden even if someone adds them to the key file.
  EXPECT_FALSE(vm.contains("aiKey"));
  EXPECT_FALSE(vm.contains("userscriptsTipShown"));
  EXPECT_FALSE(vm.contains("garlandMode"));
}

TEST_F(ViewModelGolden, ListsAreLeftOutWhenTheirFlagIsOff) {
  // A list whose flag is off is absent altogether, not sent as an empty array.
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {false, false, false});
  EXPECT_FALSE(vm.contains("history"));
  EXPECT_FALSE(vm.contains("bookmarks"));
  EXPECT_FALSE(vm.contains("downloads"));
  EXPECT_TRUE(vm.contains("tabs"));
}

TEST_F(ViewModelGolden, RightPaneIsTheCurrentPageWhileSelected) {
  Tab& b = app().tabs.list.at(1);
  b.right_pane = RightPane{};
  // An empty address counts as an internal page, hence the "idle" level, although the tab's own
  // page on the left is plain http.
  b.right_pane->url = "";
  b.right_pane->title = "Загрузка…";
  app().tabs.pane_focused = true;
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["pane"], 1);
  EXPECT_EQ(vm["url"], "");
  EXPECT_EQ(vm["security"]["level"], "idle");
  EXPECT_EQ(vm["security"]["label"], "Внутренняя страница LUMRA");
  EXPECT_EQ(vm["tabs"][1]["split"]["url"], "");
  EXPECT_EQ(vm["tabs"][1]["split"]["ratio"], 0.5);
}

// Back and Forward are lit as the engine's own list of the side shown
// says, not as the tab's saved address list (which may disagree after a
// revisit); a sleeping tab has neither.
TEST_F(ViewModelGolden, BackAndForwardFollowTheViewsOwnHistory) {
  Tab& b = app().tabs.list.at(1);
  b.nav_history = {"https://x.test/", "http://192.168.0.1/x"};
  // Position 0 of two addresses would mean no Back but a Forward, the exact opposite of what the
  // view's record says next.
  b.nav_pos = 0;
  auto& page = views().record(b.webview->id());
  page.can_go_back = true;
  nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["canBack"], true);
  EXPECT_EQ(vm["canForward"], false);
  page.can_go_back = false;
  page.can_go_forward = true;
  vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["canBack"], false);
  EXPECT_EQ(vm["canForward"], true);

  // The selected pane answers for itself.
  app().tabs.pane_focused = true;
  b.right_pane = RightPane{};
  vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["canForward"], false);
  tabs::AppTabsHost host(app(), app().tabs);
  tabs::Tabs t{app().tabs, host};
  // Gives the pane of the tab at index 1 a view with its own record, in which only Back is then
  // set; the left view still has only Forward.
  tabs::create_right_pane(t, 1);
  ASSERT_TRUE(b.right_pane->webview);
  views().record(b.right_pane->webview->id()).can_go_back = true;
  vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["canBack"], true);
  EXPECT_EQ(vm["canForward"], false);

  app().tabs.pane_focused = false;
  app().tabs.active = 0;  // asleep
  app().tabs.list.at(0).nav_history = {"https://a.test/", "https://example.com/page"};
  // The last of two saved addresses would light Back if the saved list were used for a sleeping
  // tab.
  app().tabs.list.at(0).nav_pos = 1;
  vm = state::build_ui_state(app(), bridge(), {});
  EXPECT_EQ(vm["canBack"], false);
}

// The push writes the object as text without building it; it must be the
// very text of the built object, long lists in their places among the other
// members, with every combination of lists and odd characters in them.
TEST_F(ViewModelGolden, PushTextIsTheBuiltObjectWritten) {
  // The strings from here on mix quotes, a backslash, a tab, a newline, the control characters
  // 0x01 and 0x7f and Cyrillic letters, so the two writers must agree on escaping.
  Tab& b = app().tabs.list.at(1);
  b.right_pane = RightPane{};
  b.right_pane->title = "Пане \"x\"";
  b.title = "tab\twith\\odd\x01";
  app().store.history.push_back({"https://h.test/?q=\"1\"", "Ж\n", 40});
  app().downloads.list.front().reason = "нет места\x7f";
  app().downloads.list.front().total = -1;
  // All lists, none, the outer two without bookmarks, and bookmarks alone: lists are written both
  // with and without their neighbours, where a misplaced comma would show.
  for (const state::ListFlags flags : {state::ListFlags{true, true, true}, state::ListFlags{false, false, false},
                                       state::ListFlags{true, false, true}, state::ListFlags{false, true, false}}) {
    // The text starts filled to show that append_ui_state() adds to it and does not clear it.
    std::string text = "prefix";
    state::append_ui_state(app(), bridge(), flags, text);
    const std::string built = json::dump(state::build_ui_state(app(), bridge(), flags));
    EXPECT_EQ(text, "prefix" + built) << flags.history << flags.bookmarks << flags.downloads;
  }
  // With no tabs and no downloads both writers must still agree. The reference b is dangling from
  // here on.
  app().tabs.list.clear();
  app().downloads.list.clear();
  std::string text;
  state::append_ui_state(app(), bridge(), {}, text);
  EXPECT_EQ(text, json::dump(state::build_ui_state(app(), bridge(), {})));
}

// Each time stamp equals the entry's index, so the ends of the list show which part was kept: 2000
// - 150 = 1850 up to 1999. New entries are at the back of the store, and the cut keeps that order.
TEST_F(ViewModelGolden, HistoryCarriesTheNewest150OldestFirst) {
  app().store.history.clear();
  for (std::uint64_t i = 0; i < 2000; ++i) app().store.history.push_back({"https://h.test/" + std::to_string(i), "", i});
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  ASSERT_EQ(vm["history"].size(), 150u);
  EXPECT_EQ(vm["history"].front()["ts"], 1850);
  EXPECT_EQ(vm["history"].back()["ts"], 1999);
}

TEST_F(ViewModelGolden, SiteRuleOfTheHostDecidesProtectionAndPermissions) {
  // Makes the sleeping example.com tab current. Its address is https, yet the level is "off",
  // because the rule's switched-off protection decides it.
  app().tabs.active = 0;
  const nlohmann::json vm = state::build_ui_state(app(), bridge(), {});
  const auto& sec = vm["security"];
  EXPECT_EQ(sec["host"], "example.com");
  EXPECT_EQ(sec["protected"], false);
  EXPECT_EQ(sec["level"], "off");
  EXPECT_EQ(sec["youtube"], false);
  EXPECT_EQ(sec["perms"], nlohmann::json({{"notif", true}, {"geo", false}, {"cam", true}, {"mic", false}}));
}

}  // namespace
}  // namespace lumra::app::test
