/*
 * Opens tabs through new_tab_full and the helpers for duplicates, groups and page popups, then
 * compares the tab record with what the fake views and fake extras recorded. A table covers the
 * choice between asleep and awake, the place in the list and the route. The single tests follow
 * what spans several steps: ids after a failure, layout and focus, and a proxy that must be set
 * before the address loads. Settings and the route live in the fixture's host and are read when a
 * tab is opened, so a test sets them first.
 */
#include "app/tabs/activate.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

// One row of the table: inputs first, expected results after them. The rows use designated
// initializers, which must follow the declaration order, so a new field has to be placed with that
// in mind.
struct OpenCase {
  const char* name = "";
  std::vector<bool> existing{};  // tabs already open: pinned flags
  // No value and an empty string are separate inputs: both show the new tab page, but the first
  // gets its url and the second keeps an empty one.
  std::optional<std::string> address{};
  bool activate = true;
  bool via_music = false;
  bool pinned = false;
  bool is_private = false;
  bool lazy = false;
  bool proxy_on = false;
  // expected
  std::string url{};
  // Asleep means the record exists with its url but has no web view and is not loading.
  bool asleep = false;
  std::size_t index = 0;
  // Compared only when other tabs were open before, since otherwise there is no earlier active tab
  // to keep.
  bool becomes_active = true;
  bool internal = false;
  bool music_proxy = false;
};

class OpenTable : public TabsFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTable, RecordPlaceAndRoute) {
  const OpenCase& c = GetParam();
  // These are opened with activation, so the last of them is the active tab when the tested one
  // arrives.
  for (bool pinned : c.existing) {
    Tabs t = tabs();
    (void)new_tab_full(t, "https://site.test/" + std::to_string(state.list.size()), true, false, pinned, false);
  }
  const std::uint64_t active_before = state.list.empty() ? 0 : state.list[state.active].id;
  // Set after the existing tabs were made, so the row's settings apply only to the tab under test.
  host->settings_value.lazy_tabs = c.lazy;
  host->settings_value.proxy_on = c.proxy_on;
  host->music_ready = true;
  // Read before the call because opening takes this number as the tab's id and moves the counter
  // on by one.
  const std::uint64_t id = state.next_tab_id;
  Tabs t = tabs();
  auto index = new_tab_full(t, c.address, c.activate, c.via_music, c.pinned, c.is_private);

  ASSERT_EQ(index, c.index);
  const Tab& tab = state.list.at(c.index);
  EXPECT_EQ(tab.id, id);
  EXPECT_EQ(state.next_tab_id, id + 1);
  EXPECT_EQ(tab.url, c.url);
  EXPECT_EQ(tab.title, "Новая вкладка");
  EXPECT_EQ(tab.internal, c.internal);
  EXPECT_EQ(tab.pinned, c.pinned);
  EXPECT_EQ(tab.is_private, c.is_private);
  EXPECT_EQ(tab.music_proxy, c.music_proxy);
  // Being asleep and not loading go together: a tab without a view has nothing to load, and one
  // with a view starts loading at once.
  EXPECT_EQ(tab.webview == nullptr, c.asleep);
  EXPECT_EQ(tab.loading, !c.asleep);
  if (!c.existing.empty()) {
    // Compared by id, not by position: a pinned tab put at the front shifts the others, so the
    // same active tab can end up under another index.
    EXPECT_EQ(state.list[state.active].id, c.becomes_active ? id : active_before);
  }
  if (!c.asleep) {
    const auto& rec = record_of(tab);
    EXPECT_EQ(rec.options.route, c.music_proxy ? "music" : "default");
    EXPECT_EQ(rec.options.incognito, c.is_private);
    ASSERT_EQ(rec.options.scripts.size(), 1u);
    EXPECT_EQ(rec.options.scripts[0].source, c.is_private ? "private script" : "page script");
    // The default route has no proxy of its own here, so a view has an entry only when it goes
    // through the music proxy.
    EXPECT_EQ(fake_extras->proxies().contains(tab.webview->id()), c.music_proxy);
    EXPECT_TRUE(fake_extras->has_requests(tab.webview->id()));
    const std::string first = rec.loads.front();
    if (c.address && !c.address->empty() && *c.address != kNewTabUrl) {
      EXPECT_EQ(rec.loads.back(), *c.address);
    } else {
      EXPECT_EQ(rec.options.html, "<p>new tab</p>");
      EXPECT_EQ(rec.options.html_base_url, kNewTabUrl);
    }
  }
}

// Fields a row leaves out keep their defaults. With pinned flags {true, false, false} a new pinned
// tab lands at index 1, behind the one pinned tab, and with {false, false} at index 0. The name
// becomes part of the test's name, so GoogleTest needs it unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OpenTable,
    ::testing::Values(
        OpenCase{.name = "NoAddressIsTheNewTabPage", .address = std::nullopt, .url = "lumra://newtab", .internal = true},
        OpenCase{.name = "EmptyAddressKeepsItsEmptyUrl", .address = "", .url = "", .internal = true},
        OpenCase{.name = "BackgroundSiteSleepsWithLazyTabs", .existing = {false}, .address = "https://a.test/",
                 .activate = false, .lazy = true, .url = "https://a.test/", .asleep = true, .index = 1,
                 .becomes_active = false},
        OpenCase{.name = "BackgroundSiteAwakeWithoutLazyTabs", .existing = {false}, .address = "https://a.test/",
                 .activate = false, .url = "https://a.test/", .index = 1, .becomes_active = false},
        OpenCase{.name = "FirstTabSleepsEvenThoughTheListIsEmpty", .address = "https://a.test/", .activate = false,
                 .lazy = true, .url = "https://a.test/", .asleep = true, .becomes_active = false},
        OpenCase{.name = "FirstTabIsActivatedWhenAwake", .address = "https://a.test/", .activate = false,
                 .url = "https://a.test/"},
        OpenCase{.name = "MusicSiteNeverSleepsAndTakesTheProxy", .existing = {false},
                 .address = "https://music.site.test/", .activate = false, .lazy = true, .proxy_on = true,
                 .url = "https://music.site.test/", .index = 1, .becomes_active = false, .music_proxy = true},
        OpenCase{.name = "MusicProxyNeedsTheSetting", .address = "https://x.test/", .via_music = true,
                 .url = "https://x.test/"},
        OpenCase{.name = "PrivateTabNeverSleepsNorUsesTheMusicProxy", .existing = {false},
                 .address = "https://music.site.test/", .activate = false, .via_music = true, .is_private = true,
                 .lazy = true, .proxy_on = true, .url = "https://music.site.test/", .index = 1,
                 .becomes_active = false},
        OpenCase{.name = "PinnedGoesAfterTheLastPinned", .existing = {true, false, false},
                 .address = "https://p.test/", .pinned = true, .url = "https://p.test/", .index = 1},
        OpenCase{.name = "PinnedWithoutPinnedGoesFirst", .existing = {false, false}, .address = "https://p.test/",
                 .activate = false, .pinned = true, .lazy = true, .url = "https://p.test/", .asleep = true,
                 .index = 0, .becomes_active = false},
        OpenCase{.name = "InternalAddress", .address = "lumra://settings", .url = "lumra://settings",
                 .internal = true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pinned tab goes in at index 0 and moves b from index 1 to 2. The active index has to move
// along, or a would become active.
TEST_F(TabsFixture, BackgroundPinnedTabKeepsTheActiveTabActive) {
  open("https://a.test/");
  const std::uint64_t b = open("https://b.test/");
  Tabs t = tabs();
  (void)new_tab_full(t, "https://p.test/", false, false, true, false);
  EXPECT_EQ(state.list[0].url, "https://p.test/");
  EXPECT_EQ(state.list[state.active].id, b);
}

// The first tab has id 1, the failed attempt takes 2 and the next tab gets 3, so an id is not
// handed out twice even when its view was never made.
TEST_F(TabsFixture, FailedCreationUsesUpTheIdAndAddsNothing) {
  open("https://a.test/");
  views().create_fails = true;
  Tabs t = tabs();
  EXPECT_FALSE(new_tab_full(t, "https://b.test/", true, false, false, false).has_value());
  EXPECT_EQ(state.list.size(), 1u);
  views().create_fails = false;
  const std::uint64_t next = open("https://c.test/");
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(TabsFixture, OpeningTracesSavesAndShowsTheNewPage) {
  const std::uint64_t id = open("https://a.test/");
  // The exact order matters: the new tab html is prepared before the view is created, and the tab
  // is selected only once it has a view.
  EXPECT_EQ(host->traces, (std::vector<std::string>{"tab: new_tab_full enter", "tab: NTP html ready",
                                                    "tab: webview created", "tab: selected"}));
  EXPECT_GE(host->saves, 1);
  EXPECT_GE(host->pushes, 1);
  const auto& rec = record_of(*find_tab(state, id));
  EXPECT_TRUE(rec.visible);
  EXPECT_EQ(rec.bounds, (platform::Rect{0, 120, 1000, 580}));  // below the chrome style's bars
  // Shown in front at once, while it still loads, and given the keyboard.
  EXPECT_EQ(views().stacking(), (std::vector<std::uint64_t>{chrome_id(), rec.id}));
  EXPECT_EQ(views().focused(), rec.id);
  find_tab(state, id)->loading = false;
  Tabs t = tabs();
  // A layout after loading has ended must neither restack the views nor take the keyboard from the
  // page.
  relayout(t);
  EXPECT_EQ(views().stacking(), (std::vector<std::uint64_t>{chrome_id(), rec.id}));
  EXPECT_EQ(views().focused(), rec.id);
}

// A proxied route's view loads nothing until its proxy is set; private views
// get the proxy on their own data, which does not inherit the route's.
TEST_F(TabsFixture, PrivateTabOnAProxiedRouteKeepsTheProxy) {
  host->route = {"vpn", platform::ProxySettings{"socks5://127.0.0.1:9050", {}}};
  // The fake views must know the route by name before a tab is opened on it.
  ASSERT_TRUE(views().add_route({.name = "vpn"}));
  const std::uint64_t id = open("https://a.test/", true, true);
  const Tab& tab = *find_tab(state, id);
  ASSERT_TRUE(tab.webview);
  const auto& rec = record_of(tab);
  EXPECT_TRUE(rec.options.incognito);
  EXPECT_EQ(rec.options.route, "vpn");
  EXPECT_EQ(fake_extras->proxies().at(rec.id).url, "socks5://127.0.0.1:9050");
  // The view starts on about:blank and gets the real address after the proxy is in place, so no
  // request for the page leaves without it.
  EXPECT_EQ(rec.loads, (std::vector<std::string>{"about:blank", "https://a.test/"}));

  // From here setting a proxy fails, and opening must then fail as a whole instead of falling back
  // to a direct connection.
  fake_extras->proxy_fails = true;
  const std::size_t before = state.list.size();
  Tabs t = tabs();
  EXPECT_FALSE(new_tab_full(t, "https://b.test/", true, false, false, true).has_value());
  EXPECT_EQ(state.list.size(), before);
  // The view that could not be proxied never loaded the address.
  for (auto vid : views().view_ids()) {
    for (const auto& load : views().record(vid).loads) EXPECT_NE(load, "https://b.test/");
  }
}

TEST_F(TabsFixture, DuplicateAndGroupTabs) {
  const std::uint64_t a = open("https://a.test/", true, true);
  find_tab(state, a)->group = "work";
  Tabs t = tabs();
  // Takes a tab id, and the copy carries over the address, privacy and group. Losing the private
  // flag would open a private page in an ordinary view.
  duplicate_tab(t, a);
  const Tab& copy = state.list.back();
  EXPECT_EQ(copy.url, "https://a.test/");
  EXPECT_TRUE(copy.is_private);
  EXPECT_EQ(copy.group, "work");
  EXPECT_EQ(host->status, "Вкладка продублирована.");

  // A name of blanks is empty once trimmed, so no tab is opened and the count stays at two.
  new_tab_in_group(t, "   ");
  EXPECT_EQ(state.list.size(), 2u);
  // The name is trimmed, then shortened to 24 characters. That is 45 bytes in UTF-8, as each
  // Cyrillic letter takes two, so the cut must not split a letter.
  new_tab_in_group(t, "  Очень длинное имя группы для вкладок  ");
  EXPECT_EQ(state.list.back().group, "Очень длинное имя группы");
  EXPECT_EQ(state.list.back().url, kNewTabUrl);
  EXPECT_EQ(host->status, "Новая вкладка в группе «Очень длинное имя группы».");
}

TEST_F(TabsFixture, PagePopupsOpenOnlyWebAddresses) {
  open("https://a.test/");
  Tabs t = tabs();
  // Local files, the browser's own pages, scripts and inline data are refused, and so is https:/x,
  // which lacks the second slash.
  for (const char* url : {"file:///etc/passwd", "lumra://settings", "javascript:alert(1)", "about:blank", "  ",
                          "data:text/html,x", "https:/x"})
    open_popup(t, OpenPopup{url, false, false});
  EXPECT_EQ(state.list.size(), 1u);
  open_popup(t, OpenPopup{" HTTPS://b.test/ ", false, true});
  ASSERT_EQ(state.list.size(), 2u);
  // The scheme is matched without regard to case. The blanks are trimmed off, but the address
  // keeps its spelling.
  EXPECT_EQ(state.list.back().url, "HTTPS://b.test/");
  EXPECT_TRUE(state.list.back().is_private);
}

}  // namespace
}  // namespace lumra::app::tabs::test
