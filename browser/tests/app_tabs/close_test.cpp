/*
 * Checks closing and reopening tabs: which tab becomes active, what is remembered, and how long a
 * closed view lives. Closing takes the tab out of the list, may add an entry to closed_tabs and
 * moves its web view to retired_webviews, where drain_retired() destroys it once its time is up.
 * Reopening takes an entry back out of closed_tabs and opens a new tab from it. The close
 * functions take tab ids, while activate_tab() and reopen_closed_tab() take list positions. The
 * fake host counts saves and pushes and moves no real window.
 */
#include <algorithm>

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

class CloseTest : public TabsFixture {
 protected:
  // Three open pages a, b, c; `active_index` active.
  void three(std::size_t active_index) {
    // The tabs are added after any already open, so `active_index` equals a position among the
    // three only when the list was empty.
    a = open("https://a.test/");
    b = open("https://b.test/");
    c = open("https://c.test/");
    Tabs t = tabs();
    activate_tab(t, active_index);
  }
  std::uint64_t active_id() const { return state.list[state.active].id; }
  std::uint64_t a = 0, b = 0, c = 0;
};

TEST_F(CloseTest, NextActiveTab) {
  struct Case {
    std::size_t active;
    int close;  // 0 a, 1 b, 2 c
    std::size_t expect_active_index;
    int expect_active;
  };
  // Closing the active tab activates its right neighbour, or the new last
  // tab; closing another keeps the active tab.
  for (const Case& k : {Case{1, 1, 1, 2}, Case{2, 2, 1, 1}, Case{0, 2, 0, 0}, Case{2, 0, 1, 2}, Case{0, 0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << "active " << k.active << " close " << k.close);
    // A fresh state for each case, since the last one left two tabs and `three` counts on an empty
    // list.
    state = TabsState{};
    three(k.active);
    const std::uint64_t all[] = {a, b, c};
    Tabs t = tabs();
    close_tab(t, all[k.close]);
    EXPECT_EQ(state.list.size(), 2u);
    // Index and id are checked separately, as one can change without the other: with c active at
    // 2, closing a leaves c active but at index 1.
    EXPECT_EQ(state.active, k.expect_active_index);
    EXPECT_EQ(active_id(), all[k.expect_active]);
    EXPECT_EQ(host->closing.back(), all[k.close]);
  }
}

TEST_F(CloseTest, ClosedViewIsRetiredNotDestroyed) {
  three(2);
  const std::uint64_t view = find_tab(state, c)->webview->id();
  Tabs t = tabs();
  close_tab(t, c);
  EXPECT_TRUE(views().record(view).alive);
  EXPECT_FALSE(views().record(view).visible);
  ASSERT_EQ(state.retired_webviews.size(), 1u);
  // The view lives for 450 ms after it is retired: at 449 the drain leaves it alone, and one more
  // millisecond lets it go.
  clock.advance(std::chrono::milliseconds(449));
  drain_retired(t);
  EXPECT_TRUE(views().record(view).alive);
  clock.advance(std::chrono::milliseconds(1));
  drain_retired(t);
  EXPECT_FALSE(views().record(view).alive);
  EXPECT_TRUE(state.retired_webviews.empty());
}

// A page's own callback may close its tab: the view outlives the call.
TEST_F(CloseTest, TabClosedFromItsOwnCallback) {
  three(0);
  const std::uint64_t view = find_tab(state, b)->webview->id();
  auto& events = views().record(view).events;
  // Copied first because the next statement replaces the handler; the replacement calls the
  // original after closing the tab.
  auto original = events.on_title;
  events.on_title = [&, original](const std::string& title) {
    Tabs t = tabs();
    close_tab(t, b);
    original(title);  // still callable: the view lives on in the queue
  };
  views().fire_title(view, "bye");
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{a, c}));
  EXPECT_TRUE(views().record(view).alive);
}

TEST_F(CloseTest, LastTabOpensNewTabPage) {
  const std::uint64_t only = open("https://a.test/");
  Tabs t = tabs();
  const int saves = host->saves;
  close_tab(t, only);
  // The list never stays empty: closing the only tab puts a new-tab page with a new id in its
  // place.
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_EQ(state.list[0].url, kNewTabUrl);
  EXPECT_NE(state.list[0].id, only);
  EXPECT_TRUE(state.list[0].webview);
  EXPECT_GT(host->saves, saves);
  ASSERT_EQ(state.closed_tabs.size(), 1u);
  EXPECT_EQ(state.closed_tabs[0].url, "https://a.test/");
}

TEST_F(CloseTest, WhatIsRemembered) {
  host->settings_value.lazy_tabs = true;
  open("https://keep.test/");
  const std::uint64_t sleeping_ntp = open(std::string(kNewTabUrl), false);
  const std::uint64_t sleeping_site = open("http://site.test/", false);
  const std::uint64_t awake_ntp = open(std::nullopt);
  ASSERT_FALSE(find_tab(state, sleeping_ntp)->webview);
  Tabs t = tabs();
  // A new-tab page that is asleep is not remembered, while a sleeping site and an awake new-tab
  // page both are.
  close_tab(t, sleeping_ntp);
  EXPECT_TRUE(state.closed_tabs.empty());
  close_tab(t, sleeping_site);
  close_tab(t, awake_ntp);
  ASSERT_EQ(state.closed_tabs.size(), 2u);
  EXPECT_EQ(state.closed_tabs[0].url, "http://site.test/");
  EXPECT_EQ(state.closed_tabs[1].url, kNewTabUrl);
}

TEST_F(CloseTest, ClosedListKeepsTheNewest25) {
  // This tab stays open throughout, so no close in the loop hits the last tab and brings in a
  // new-tab page.
  open("https://keep.test/");
  Tabs t = tabs();
  // 26 closes for 25 places: the entry for /0, the oldest, drops off the front and /25 ends up at
  // the back.
  for (int i = 0; i < 26; ++i) close_tab(t, open("https://site.test/" + std::to_string(i)));
  ASSERT_EQ(state.closed_tabs.size(), 25u);
  EXPECT_EQ(state.closed_tabs.front().url, "https://site.test/1");
  EXPECT_EQ(state.closed_tabs.back().url, "https://site.test/25");
}

TEST_F(CloseTest, ReopenRestoresPageGroupAndPrivacyButNotPinOrTitle) {
  open("https://keep.test/");
  const std::uint64_t p = open("https://secret.test/", true, true);
  Tab& tab = *find_tab(state, p);
  tab.group = "g";
  tab.pinned = true;
  tab.title = "Secret";
  const std::uint64_t s = open("https://search.test/");
  find_tab(state, s)->search_query = "котики";
  Tabs t = tabs();
  // The order of closing sets the positions: the private page is entry 0 and the search entry 1,
  // the newest.
  close_tab(t, p);
  close_tab(t, s);

  reopen_closed_tab(t, std::size_t{5});  // past the end: nothing
  EXPECT_EQ(state.closed_tabs.size(), 2u);
  reopen_closed_tab(t, std::nullopt);  // the newest: the search
  // A search comes back as a new-tab page, with the query run again in it, and not under its old
  // address.
  EXPECT_EQ(state.list[state.active].url, kNewTabUrl);
  EXPECT_EQ(host->searches.back(), std::make_pair(state.active, std::string("котики")));
  // The search entry is gone from the list by now, so position 0 is the only one left.
  reopen_closed_tab(t, std::size_t{0});
  const Tab& back = state.list[state.active];
  EXPECT_EQ(back.url, "https://secret.test/");
  EXPECT_TRUE(back.is_private);
  EXPECT_TRUE(record_of(back).options.incognito);
  EXPECT_EQ(back.group, "g");
  EXPECT_FALSE(back.pinned);
  EXPECT_EQ(back.title, kNewTabTitle);
  EXPECT_TRUE(state.closed_tabs.empty());
  reopen_closed_tab(t, std::nullopt);  // empty list: nothing
}

TEST_F(CloseTest, BulkClosesSparePinnedTabsAndEndOnTheGivenTab) {
  const std::uint64_t pin = open("https://pin.test/");
  find_tab(state, pin)->pinned = true;
  three(0);
  const std::uint64_t d = open("https://d.test/");
  Tabs t = tabs();
  // The order is pin, a, b, c, d with d active. Closing c and d takes the active tab away, and b,
  // the tab given, becomes active.
  close_tabs_right(t, b);
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{pin, a, b}));
  EXPECT_EQ(active_id(), b);
  (void)d;
  // The pinned tab stays although it is neither the given tab nor the active one.
  close_other_tabs(t, a);
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{pin, a}));
  EXPECT_EQ(active_id(), a);
  close_other_tabs(t, 999);
  EXPECT_EQ(ids().size(), 2u);
}

TEST_F(CloseTest, CloseAllWebviewsSavesFirstAndKeepsRecords) {
  three(1);
  std::vector<std::size_t> awake_at_save;
  // Counts the tabs with a view at each save. A single entry of 3 shows one save, made before the
  // first view was taken away.
  host->on_save = [&] {
    awake_at_save.push_back(static_cast<std::size_t>(
        std::count_if(state.list.begin(), state.list.end(), [](const Tab& tab) { return tab.webview != nullptr; })));
  };
  Tabs t = tabs();
  close_all_webviews(t);
  EXPECT_EQ(awake_at_save, std::vector<std::size_t>{3});
  EXPECT_EQ(state.list.size(), 3u);
  for (const auto& tab : state.list) EXPECT_FALSE(tab.webview);
  EXPECT_EQ(state.retired_webviews.size(), 3u);
  const auto& scripts = views().record(chrome_id()).scripts;
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.back().source, kBlurScript);
}

}  // namespace
}  // namespace lumra::app::tabs::test

namespace lumra::app::tabs::test {
namespace {

TEST_F(CloseTest, UnknownIdsChangeNothing) {
  three(1);
  const int pushes = host->pushes, saves = host->saves;
  Tabs t = tabs();
  // Each call gets an id that is not in the list and must return before it pushes, saves or uses
  // up a new tab id; the three opens took ids 1 to 3.
  close_tab(t, 999);
  close_other_tabs(t, 999);
  close_tabs_right(t, 999);
  reload_tab_at(t, 999);
  duplicate_tab(t, 999);
  EXPECT_EQ(state.list.size(), 3u);
  EXPECT_EQ(host->pushes, pushes);
  EXPECT_EQ(host->saves, saves);
  EXPECT_EQ(state.next_tab_id, 4u);  // ids start at 1 and are never reused
}

TEST_F(CloseTest, SplitSwapNeedsARightPane) {
  three(1);
  Tabs t = tabs();
  const int saves = host->saves;
  // Works on the active tab, here index 1. Without a right pane it neither flips nor saves; with
  // one it swaps the sides and saves once.
  refresh_after_tab_change(t);
  EXPECT_FALSE(state.list[1].split_flipped);
  EXPECT_EQ(host->saves, saves);
  state.list[1].right_pane.emplace();
  refresh_after_tab_change(t);
  EXPECT_TRUE(state.list[1].split_flipped);
  EXPECT_EQ(host->saves, saves + 1);
}

}  // namespace
}  // namespace lumra::app::tabs::test
