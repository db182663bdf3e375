/*
 * Follows open tabs into a saved session and back. snapshot_tabs picks the tabs worth keeping,
 * save_session writes them to the session file, the active workspace and the store, and
 * restore_tabs turns saved entries into tabs that sleep until needed. The last two tests cover
 * note_page_address, which decides what address a tab carries and so whether the next snapshot
 * includes it.
 */
#include "app/session/session.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/session/page_address.hpp"
#include "app_tabs/tabs_fixture.hpp"
#include "storage/session_file.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::session {
namespace {

// Adds a store and a temporary profile folder to the tabs fixture.
class Session : public tabs::test::TabsFixture {
 protected:
  SessionPlace place() {
    // The callback stands in for writing the store and only counts its calls. It captures this, so
    // a place must not outlive the fixture.
    return SessionPlace{store, dir.path(), "default", [this](const storage::Store&) { ++store_writes; }};
  }
  std::vector<std::string> urls(const std::vector<storage::SessionTab>& entries) const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.url);
    return out;
  }

  testing::TempDir dir;
  storage::Store store;
  int store_writes = 0;
};

TEST_F(Session, SnapshotLeavesOutPrivateSearchAndEmptyTabs) {
  struct Case {
    std::size_t active;
    // The position within the kept tabs, not within the open ones.
    std::uint64_t expected_active;
  };
  open("https://a.test/");
  open("https://p.test/", false, true);  // private
  open("https://s.test/", false);
  state.list[2].search_query = "q";
  open("https://b.test/", false);
  state.list.emplace_back();  // a tab without an address
  state.list.back().id = 99;
  // Only a (0) and b (3) are kept. With b active the saved index is 1, because two tabs before it
  // are dropped; an active tab that is itself dropped gives 0.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4, 0}}) {
    state.active = c.active;
    const Snapshot snap = snapshot_tabs(state);
    EXPECT_EQ(urls(snap.tabs), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(snap.active, c.expected_active) << "active " << c.active;
  }
}

TEST_F(Session, SnapshotCarriesTheTabsPageStateAndPane) {
  open("https://a.test/");
  tabs::Tab& tab = state.list[0];
  tab.title = "A";
  tab.pinned = true;
  tab.group = "G";
  tab.scroll_x = 3;
  tab.scroll_y = 40;
  tab.nav_history = {"https://z.test/", "https://a.test/"};
  tab.nav_pos = 1;
  tab.favicon = "data:x";
  tab.right_pane = tabs::RightPane{.url = "https://r.test/", .title = "R"};
  tab.split_flipped = true;
  tab.split_ratio = 0.3;
  const Snapshot snap = snapshot_tabs(state);
  ASSERT_EQ(snap.tabs.size(), 1u);
  // The values follow the member order of SessionTab, so a reordered or inserted member has to be
  // matched here.
  const storage::SessionTab expected{"https://a.test/", "A", true, "G", 3, 40, {"https://z.test/", "https://a.test/"},
                                     1, "data:x", "https://r.test/", "R", true, 0.3};
  EXPECT_EQ(snap.tabs[0], expected);
}

TEST_F(Session, SaveWritesTheFileTheWorkspaceAndTheStore) {
  open("https://a.test/");
  open("https://b.test/");
  store.workspaces = {{.id = 5, .name = "W"}};
  // The active id has to match a workspace, since the tabs are also copied into that one.
  store.workspace_active = 5;
  auto p = place();
  save_session(state, p);
  const auto file = storage::read_session_file(dir.path(), "default");
  ASSERT_TRUE(file);
  EXPECT_EQ(urls(file->tabs), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
  // The tab opened last is the active one, hence index 1 of two.
  EXPECT_EQ(file->active, 1u);
  EXPECT_EQ(urls(store.workspaces[0].tabs), urls(file->tabs));
  EXPECT_EQ(store.workspaces[0].active, 1u);
  EXPECT_EQ(urls(store.session), urls(file->tabs));
  EXPECT_EQ(store_writes, 1);
  // Restoring off: the file is still written, the store keeps no tabs.
  store.settings.restore_session = false;
  open("https://c.test/");
  save_session(state, p);
  EXPECT_EQ(storage::read_session_file(dir.path(), "default")->tabs.size(), 3u);
  EXPECT_TRUE(store.session.empty());
  // The active index is still recorded although the tabs are not: c is the third tab, so 2.
  EXPECT_EQ(store.session_active, 2u);
}

TEST(SplitRatio, ClampedIntoTheDividersRange) {
  EXPECT_EQ(clamp_split_ratio(0.01), 0.05);
  EXPECT_EQ(clamp_split_ratio(2.0), 0.95);
  EXPECT_EQ(clamp_split_ratio(0.5), 0.5);
  EXPECT_EQ(clamp_split_ratio(-std::numeric_limits<double>::infinity()), 0.05);
  // NaN compares false with both bounds and would slip through a plain range check; it has to end
  // at the lower bound.
  EXPECT_EQ(clamp_split_ratio(std::numeric_limits<double>::quiet_NaN()), 0.05);
}

TEST_F(Session, RestoreMakesSleepingTabsAndWakesOnlyTheActiveOne) {
  // A tab that is open before the restore; pinned, it shows where restored pinned entries are
  // placed.
  open(std::nullopt);
  state.list[0].pinned = true;
  // The entry without an address is skipped, so three of the four become tabs and the list grows
  // from one to four.
  std::vector<storage::SessionTab> entries = {
      {.url = "https://a.test/", .title = "", .scroll_y = 12, .split_url = "https://r.test/", .split_ratio = 0.01},
      {.url = ""},
      {.url = "lumra://newtab", .title = "N", .pinned = true, .split_ratio = 2.0},
      {.url = "https://c.test/", .title = "C", .group = "g"},
  };
  tabs::Tabs t = tabs();
  ASSERT_TRUE(restore_tabs(t, entries, 99));  // past the end: the last tab
  ASSERT_EQ(state.list.size(), 4u);
  // The pinned entry lands behind the tab that was pinned already.
  EXPECT_EQ(state.list[1].url, "lumra://newtab");
  EXPECT_TRUE(state.list[1].internal);
  // Ratios from the file are clamped on the way in: 2.0 becomes 0.95 here and 0.01 becomes 0.05
  // below.
  EXPECT_EQ(state.list[1].split_ratio, 0.95);
  const tabs::Tab& a = state.list[2];
  // An empty saved title is replaced by the new tab label.
  EXPECT_EQ(a.title, "Новая вкладка");
  EXPECT_EQ(a.split_ratio, 0.05);
  ASSERT_TRUE(a.pending_scroll);
  // The pair is x then y, so the saved scroll_y of 12 is the second value. It waits here because
  // the tab has no page to scroll yet.
  EXPECT_EQ(a.pending_scroll->second, 12);
  ASSERT_TRUE(a.right_pane);
  // The entry saved no title for the pane, so its address is shown instead.
  EXPECT_EQ(a.right_pane->title, "https://r.test/");
  EXPECT_FALSE(a.right_pane->webview);
  // Index 99 falls back to the last restored entry, c, which sits at position 3 after the pinned
  // one moved forward.
  EXPECT_EQ(state.active, 3u);
  EXPECT_FALSE(state.list[1].webview);
  EXPECT_FALSE(state.list[2].webview);
  EXPECT_TRUE(state.list[3].webview);
  // Waking the active tab must load its saved address first, with no blank or new tab page before
  // it.
  EXPECT_EQ(record_of(state.list[3]).loads.front(), "https://c.test/");
}

TEST_F(Session, AtStartOnlyWithRestoringOnAndSomethingToRestore) {
  tabs::Tabs t = tabs();
  storage::Store saved;
  EXPECT_FALSE(restore_session_at_start(t, saved));
  // An entry with an empty address cannot become a tab, so a session made only of such entries
  // counts as nothing to restore.
  saved.session = {{.url = ""}};
  EXPECT_FALSE(restore_session_at_start(t, saved));
  saved.session = {{.url = "https://a.test/"}, {.url = "https://b.test/"}};
  saved.session_active = 0;
  saved.settings.restore_session = false;
  EXPECT_FALSE(restore_session_at_start(t, saved));
  // The refused calls must leave the list untouched, or the caller would start with stray tabs.
  EXPECT_TRUE(state.list.empty());
  saved.settings.restore_session = true;
  EXPECT_TRUE(restore_session_at_start(t, saved));
  EXPECT_EQ(state.list.size(), 2u);
  EXPECT_TRUE(state.list[0].webview);
  EXPECT_FALSE(state.list[1].webview);
}

}  // namespace
}  // namespace lumra::app::session

namespace lumra::app::session {
namespace {

TEST_F(Session, AResultFollowedFromTheSearchPageIsSavedAgain) {
  open("https://a.test/");
  tabs::Tab& tab = state.list[0];
  tab.search_query = "погода";
  tab.url = "lumra://search?q=x";
  tab.internal = true;
  // While the search mark is set, the tab is left out of the snapshot.
  EXPECT_TRUE(snapshot_tabs(state).tabs.empty());
  note_page_address(tab, "lumra://search?q=x");  // the results page itself keeps the mark
  EXPECT_TRUE(tab.search_query);
  // Leaving for a web address drops both the search mark and the internal flag, which makes the
  // tab eligible for saving again.
  note_page_address(tab, "https://result.test/page");
  EXPECT_FALSE(tab.search_query);
  EXPECT_FALSE(tab.internal);
  ASSERT_EQ(snapshot_tabs(state).tabs.size(), 1u);
  EXPECT_EQ(snapshot_tabs(state).tabs[0].url, "https://result.test/page");
}

TEST_F(Session, PageAddressesKeepInstallPagesAndIgnoreBlankOnes) {
  open("https://a.test/");
  tabs::Tab& tab = state.list[0];
  note_page_address(tab, "about:blank");
  note_page_address(tab, "");
  EXPECT_EQ(tab.url, "https://a.test/");
  tab.url = "lumra://userscript-install?id=1";
  // An install page keeps its own address even when the script's address is reported for it.
  note_page_address(tab, "https://cdn.test/x.user.js");
  EXPECT_EQ(tab.url, "lumra://userscript-install?id=1");
  note_page_address(tab, "data:text/plain,x");  // neither internal nor web: the flag stays
  EXPECT_FALSE(tab.internal);
}

}  // namespace
}  // namespace lumra::app::session
