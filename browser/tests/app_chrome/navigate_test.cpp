/*
 * Checks where text from the address bar goes: a load in the active tab, a search results page,
 * the new-tab page, the home page, the right pane or another tab on the proxy route. Each test
 * opens tabs, sets host settings or pane focus, sends a message and reads the fake view's record.
 * The tab's url often stays old after a load, so the checks look at the recorded loads instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/omnibox/navigate.hpp"
#include "app_chrome/chrome_fixture.hpp"

namespace lumra::app::chrome::test {
namespace {

using Navigate = ChromeFixture;

TEST_F(Navigate, AnAddressLoadsInTheActiveTabAndClearsItsSearch) {
  open("https://a.test/");
  // An old search and an open panel are set up, so that clearing them can be seen.
  state.list[0].search_query = "old";
  host->panel = "history";
  send(R"({"cmd": "navigate", "text": " docs.test/x "})");
  // The blanks around the text are cut and https is added before the load.
  EXPECT_EQ(record_of(state.list[0]).loads.back(), "https://docs.test/x");
  EXPECT_FALSE(state.list[0].search_query);
  EXPECT_TRUE(state.list[0].loading);
  EXPECT_FALSE(state.list[0].internal);
  EXPECT_FALSE(host->panel);
  EXPECT_EQ(env.warnings_forgotten, 1);
  // The view's own handlers set the address and title later.
  EXPECT_EQ(state.list[0].url, "https://a.test/");
}

TEST_F(Navigate, ASearchShowsTheResultsPageOfTheActiveTab) {
  open("https://a.test/");
  open("https://b.test/");
  send(R"({"cmd": "navigate", "text": "hello world"})");
  ASSERT_EQ(host->searches.size(), 1u);
  // Index 1 is the tab opened last, which is the active one; the words are passed on unencoded.
  EXPECT_EQ(host->searches[0], (std::pair<std::size_t, std::string>{1, "hello world"}));
}

TEST_F(Navigate, OnlyTheExactNewTabAddressShowsTheNewTabPage) {
  open("https://a.test/");
  send(R"({"cmd": "navigate", "text": "lumra://newtab"})");
  EXPECT_EQ(state.list[0].url, "lumra://newtab");
  EXPECT_EQ(state.list[0].title, "Новая вкладка");
  EXPECT_TRUE(state.list[0].internal);
  const auto& calls = record_of(state.list[0]).calls;
  // The new-tab page is handed to the view as HTML, not loaded as an address.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "html lumra://newtab"), calls.end());
  // The match is case-sensitive: in capitals the scheme is an ordinary address, loaded as typed,
  // and the tab stops being internal.
  send(R"({"cmd": "navigate", "text": "LUMRA://newtab"})");
  EXPECT_EQ(record_of(state.list[0]).loads.back(), "LUMRA://newtab");
  EXPECT_FALSE(state.list[0].internal);
}

TEST_F(Navigate, HomeAndEmptyTextGoToTheHomePage) {
  open("https://a.test/");
  host->settings_value.homepage = "https://home.test/";
  send(R"({"cmd": "home"})");
  EXPECT_EQ(record_of(state.list[0]).loads.back(), "https://home.test/");
  host->settings_value.homepage = "not an address";
  // Blanks alone count as empty text and lead home. The homepage setting is loaded as it stands,
  // with no search and no added scheme.
  send(R"({"cmd": "navigate", "text": "   "})");
  EXPECT_EQ(record_of(state.list[0]).loads.back(), "not an address");
}

TEST_F(Navigate, TheFocusedPaneTakesAddressesAndSearchesOut) {
  open("https://a.test/");
  // Both are needed for the pane to receive input: a right pane on the active tab and the focus
  // flag.
  state.list[0].right_pane.emplace();
  state.pane_focused = true;
  send(R"({"cmd": "navigate", "text": "hello world"})");
  send(R"({"cmd": "navigate", "text": "docs.test"})");
  // The pane gets a search as a finished address with blanks turned into "+", so the host's
  // results page stays unused.
  EXPECT_EQ(env.pane_loads, (std::vector<std::string>{"https://duckduckgo.com/?q=hello+world", "https://docs.test"}));
  EXPECT_TRUE(host->searches.empty());
}

TEST_F(Navigate, MusicSitesMoveToTheProxyRouteAndBack) {
  // The proxy setting and the ready flag are both on; the next test turns the setting off and the
  // move no longer happens.
  host->settings_value.proxy_on = true;
  host->music_ready = true;
  open(std::nullopt);
  send(R"({"cmd": "navigate", "text": "https://music.test/a"})");
  // A new proxied tab; the new-tab page it came from is closed.
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_TRUE(state.list[0].music_proxy);
  EXPECT_EQ(state.list[0].url, "https://music.test/a");
  // An ordinary address from the proxied tab opens an ordinary tab beside it.
  send(R"({"cmd": "navigate", "text": "https://plain.test/"})");
  ASSERT_EQ(state.list.size(), 2u);
  EXPECT_FALSE(state.list[1].music_proxy);
  // The ordinary tab takes the focus, so the proxied one has to be selected again before the last
  // step.
  EXPECT_EQ(state.active, 1u);
  // Internal pages load in place even in a proxied tab.
  send(R"({"cmd": "selectTab", "id": )" + id_text(0) + "}");
  send(R"({"cmd": "navigate", "text": "lumra://newtab"})");
  EXPECT_EQ(state.list.size(), 2u);
}

TEST_F(Navigate, MusicSitesStayInPlaceInPrivateTabsOrWithoutTheProxy) {
  host->settings_value.proxy_on = true;
  host->music_ready = true;
  // Private tabs keep the music site in place even with the proxy on.
  open("https://a.test/", true, true);
  send(R"({"cmd": "navigate", "text": "https://music.test/a"})");
  EXPECT_EQ(state.list.size(), 1u);
  host->settings_value.proxy_on = false;
  open("https://b.test/");
  send(R"({"cmd": "navigate", "text": "https://music.test/b"})");
  // The two tabs are the two opened here; neither navigation added one.
  EXPECT_EQ(state.list.size(), 2u);
  EXPECT_EQ(record_of(state.list[1]).loads.back(), "https://music.test/b");
}

TEST_F(Navigate, TheWaitingAddressIsTakenOnce) {
  open(std::nullopt);
  env.pending = "https://late.test/";
  tabs::Tabs t = tabs();
  omnibox::run_pending_navigation(t, env);
  EXPECT_FALSE(env.pending);
  EXPECT_EQ(record_of(state.list[0]).loads.back(), "https://late.test/");
  // The count is taken before the second run, which must load nothing because the first emptied
  // the waiting address.
  const auto loads = record_of(state.list[0]).loads.size();
  omnibox::run_pending_navigation(t, env);
  EXPECT_EQ(record_of(state.list[0]).loads.size(), loads);
}

}  // namespace
}  // namespace lumra::app::chrome::test
