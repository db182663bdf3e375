/*
 * Drives the right pane of a tab: opening it, moving the divider, closing it, and making its view
 * again when it is missing or the route changes. The pane belongs to its tab and has its own web
 * view, which takes over the tab's privacy, mute state and route. Which side has the focus is one
 * flag in the shared state and concerns the active tab. A replaced or closed view goes to the
 * retire queue instead of being destroyed on the spot.
 */
#include "app/tabs/split_view.hpp"

#include <cmath>

#include "app/tabs/activate.hpp"
#include "app/tabs/retire.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

class SplitView : public TabsFixture {
 protected:
  // The tab must exist and have a pane, as neither is checked here. pane_record also needs the
  // pane's view.
  RightPane& pane_of(std::uint64_t id) { return *find_tab(state, id)->right_pane; }
  platform::fake::ViewRecord& pane_record(std::uint64_t id) { return views().record(pane_of(id).webview->id()); }
  // Acts on the active tab, so the order in which a test opens tabs decides which one gets the
  // pane.
  void split(std::optional<std::string> url = std::nullopt, std::optional<std::string> title = std::nullopt) {
    Tabs t = tabs();
    open_split_view(t, url, title);
  }
};

TEST_F(SplitView, OpeningWithoutAnAddressShowsTheNewTabPageInAHiddenPaneView) {
  const std::uint64_t id = open("https://a.test/");
  // Opening the tab saves as well, so the counter restarts to count the split alone.
  host->saves = 0;
  split();
  const RightPane& pane = pane_of(id);
  EXPECT_EQ(pane.url, kNewTabUrl);
  EXPECT_EQ(pane.title, kNewTabTitle);
  ASSERT_TRUE(pane.webview);
  EXPECT_TRUE(pane.settling);
  EXPECT_TRUE(state.pane_focused);
  EXPECT_EQ(host->saves, 1);
  const auto& rec = pane_record(id);
  EXPECT_EQ(rec.options.html, "<p>new tab</p>");
  EXPECT_FALSE(rec.visible);  // shown once its page settled
  // It lies right of the divider.
  EXPECT_EQ(rec.options.bounds, (platform::Rect{504, 120, 496, 580}));
  // With the pane there, an address goes into it; without one only the focus moves.
  state.pane_focused = false;
  split("https://b.test/", std::nullopt);
  EXPECT_EQ(pane_of(id).url, "https://b.test/");
  EXPECT_EQ(pane_of(id).title, kPaneLoadingTitle);
  EXPECT_EQ(pane_record(id).loads.back(), "https://b.test/");
  EXPECT_TRUE(state.pane_focused);
  // Counts the views made so far, to show that the blank address below creates no further one.
  const std::size_t made = views().view_ids().size();
  state.pane_focused = false;
  // Blanks count as no address: the focus moves to the pane, and its page stays.
  split("   ", std::nullopt);
  EXPECT_TRUE(state.pane_focused);
  EXPECT_EQ(pane_of(id).url, "https://b.test/");
  EXPECT_EQ(views().view_ids().size(), made);
}

TEST_F(SplitView, APaneFollowsItsTabsPrivacyMuteAndRoute) {
  host->route = {"vpn", platform::ProxySettings{"socks5://127.0.0.1:9050", {}}};
  ASSERT_TRUE(views().add_route({.name = "vpn"}));
  const std::uint64_t id = open("https://a.test/", true, true);
  find_tab(state, id)->muted = true;
  // A given title is used as it is. Without one the pane shows the loading title until the page
  // reports its own.
  split("https://b.test/", "B");
  EXPECT_EQ(pane_of(id).title, "B");
  const auto& rec = pane_record(id);
  EXPECT_TRUE(rec.options.incognito);
  EXPECT_TRUE(rec.muted);
  EXPECT_EQ(rec.options.scripts.front().source, "private script");
  EXPECT_EQ(rec.options.route, "vpn");
  // A private view does not get the proxy from its route, so the pane needs its own entry just as
  // a private tab does.
  EXPECT_EQ(fake_extras->proxies().at(rec.id).url, "socks5://127.0.0.1:9050");
}

// Events of a pane view carry its tab's id and the pane flag, so the hub
// tells them from the tab's own page.
TEST_F(SplitView, PaneEventsAreKeyedByTabAndPane) {
  const std::uint64_t id = open("https://a.test/");
  split("https://b.test/", std::nullopt);
  (void)posted();
  // The engine knows the two views by different ids, but both events must arrive under the tab's
  // id. Only the pane flag tells them apart.
  views().fire_title(find_tab(state, id)->webview->id(), "Tab");
  views().fire_title(pane_of(id).webview->id(), "Pane");
  views().fire_load(pane_of(id).webview->id(), platform::LoadStage::finished, "https://b.test/");
  auto all = posted();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(std::get<TitleChanged>(all[0]).view, id);
  EXPECT_FALSE(std::get<TitleChanged>(all[0]).pane);
  EXPECT_EQ(std::get<TitleChanged>(all[1]).view, id);
  EXPECT_TRUE(std::get<TitleChanged>(all[1]).pane);
  EXPECT_EQ(std::get<PageLoad>(all[2]).view, id);
  EXPECT_TRUE(std::get<PageLoad>(all[2]).pane);
}

TEST_F(SplitView, TheSearchPageIsNotSplit) {
  const std::uint64_t id = open("https://a.test/");
  // A query that is not empty marks the tab as showing search results. Splitting is then refused
  // with a status text, and no pane is made.
  find_tab(state, id)->search_query = "кошки";
  split();
  EXPECT_FALSE(find_tab(state, id)->right_pane);
  EXPECT_EQ(host->status, kSplitSearchRefused);
}

TEST_F(SplitView, TheDividerIsClampedAndSavedOnlyAtTheEndOfADrag) {
  const std::uint64_t id = open("https://a.test/");
  split();
  struct Case {
    double value;
    bool commit;
    double stored;
    int saves;
  };
  // The rows build on each other. 0.01 and 0.99 are clamped to 0.05 and 0.95, then 0.3 is stored
  // and saved. NaN leaves that 0.3 in place yet still saves, since the drag has ended, and -4 ends
  // at 0.05.
  for (const Case& c : {Case{0.01, false, 0.05, 0}, Case{0.99, false, 0.95, 0}, Case{0.3, true, 0.3, 1},
                        Case{std::nan(""), true, 0.3, 1}, Case{-4, true, 0.05, 1}}) {
    SCOPED_TRACE(c.value);
    host->saves = 0;
    Tabs t = tabs();
    set_split_ratio(t, c.value, c.commit);
    EXPECT_EQ(find_tab(state, id)->split_ratio, c.stored);
    EXPECT_EQ(host->saves, c.saves);
  }
  // The stored value again does not lay the window out anew.
  const std::size_t calls = pane_record(id).calls.size();
  Tabs t = tabs();
  // The last row left 0.05, so this is no change and the pane's view gets no call. Moving to 0.5
  // does reach it.
  set_split_ratio(t, 0.05, false);
  EXPECT_EQ(pane_record(id).calls.size(), calls);
  set_split_ratio(t, 0.5, false);
  EXPECT_GT(pane_record(id).calls.size(), calls);
}

TEST_F(SplitView, ClosingABackgroundPaneLeavesTheFocusAndRetiresItsView) {
  const std::uint64_t a = open("https://a.test/");
  split();
  const std::uint64_t pane_view = pane_of(a).webview->id();
  const std::uint64_t b = open("https://b.test/");
  split();
  ASSERT_TRUE(state.pane_focused);
  Tabs t = tabs();
  // The focus flag belongs to b, the active tab, so closing the pane of a must not clear it.
  // Closing b's own pane below does.
  close_split(t, a);
  EXPECT_FALSE(find_tab(state, a)->right_pane);
  EXPECT_TRUE(state.pane_focused);
  EXPECT_FALSE(views().record(pane_view).visible);
  EXPECT_TRUE(views().record(pane_view).alive);  // destroyed by the retire queue, not here
  close_split(t, b);
  EXPECT_FALSE(state.pane_focused);
  close_split(t, 99);  // no such tab
  flip_split(t, a);    // no pane: nothing
  EXPECT_FALSE(find_tab(state, a)->split_flipped);
}

// A pane restored without a view, or one that lost it, gets one when its
// tab becomes active.
TEST_F(SplitView, ActivatingATabMakesItsMissingPaneView) {
  const std::uint64_t a = open("https://a.test/");
  (void)open("https://b.test/");
  // Only the address and title are set, as for a pane restored from a saved session, so there is
  // no view until activation.
  find_tab(state, a)->right_pane = RightPane{.url = "https://r.test/", .title = "R"};
  Tabs t = tabs();
  activate_tab(t, 0);
  ASSERT_TRUE(pane_of(a).webview);
  // The new view starts directly on the pane's stored address.
  EXPECT_EQ(pane_record(a).options.url, "https://r.test/");
}

TEST_F(SplitView, ARouteChangeGivesTabsAndPanesViewsOnTheNewRoute) {
  // A results page too: its links would open off the new route in its old view.
  const std::uint64_t results = open("https://r.test/");
  find_tab(state, results)->search_query = "кошки";
  // The old view ids are kept because the test has to prove that new views were made, not that the
  // old ones were changed.
  const std::uint64_t old_results = find_tab(state, results)->webview->id();
  const std::uint64_t id = open("https://a.test/");
  split("https://b.test/", std::nullopt);
  const std::uint64_t old_tab = find_tab(state, id)->webview->id();
  const std::uint64_t old_pane = pane_of(id).webview->id();
  host->route = {"vpn", platform::ProxySettings{"socks5://127.0.0.1:9050", {}}};
  ASSERT_TRUE(views().add_route({.name = "vpn"}));
  Tabs t = tabs();
  // A view is tied to the route it was created with, so the tabs and the pane get new views that
  // load their pages again.
  follow_route_change(t);
  ASSERT_TRUE(pane_of(id).webview);
  EXPECT_NE(pane_of(id).webview->id(), old_pane);
  EXPECT_NE(find_tab(state, id)->webview->id(), old_tab);
  EXPECT_EQ(pane_record(id).options.route, "vpn");
  EXPECT_EQ(fake_extras->proxies().at(pane_record(id).id).url, "socks5://127.0.0.1:9050");
  EXPECT_EQ(pane_record(id).loads.back(), "https://b.test/");
  EXPECT_EQ(record_of(*find_tab(state, id)).options.route, "vpn");
  const Tab& searched = *find_tab(state, results);
  ASSERT_TRUE(searched.webview);
  EXPECT_NE(searched.webview->id(), old_results);
  EXPECT_EQ(record_of(searched).options.route, "vpn");
  // The results page is restored by running its query again for the tab at index 0, not by loading
  // an address.
  EXPECT_EQ(host->searches, (std::vector<std::pair<std::size_t, std::string>>{{0, "кошки"}}));
  // Three old views wait to be destroyed: the results tab's, the second tab's and its pane's.
  EXPECT_EQ(state.retired_webviews.size(), 3u);
}

}  // namespace
}  // namespace lumra::app::tabs::test
