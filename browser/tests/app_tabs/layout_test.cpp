#include <functional>

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/split_view.hpp"
#include "app/tabs/layout.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

using platform::Rect;

class LayoutTest : public TabsFixture {
 protected:
  // An active page that has loaded and settled; the bars are 120 high.
  std::uint64_t settled_tab(const std::string& url = "https://a.test/") {
    const std::uint64_t id = open(url);
    Tab& tab = *find_tab(state, id);
    tab.loading = false;
    Tabs t = tabs();
    relayout(t);
    return id;
  }
  const platform::fake::ViewRecord& chrome() { return views().record(chrome_id()); }
  bool on_top(std::uint64_t view) { return views().stacking().back() == view; }
};

struct LayoutCase {
  const char* name = "";
  std::function<void(TabsState&, TestHost&)> arrange{};
  Rect page{};
  bool chrome_on_top = false;
  bool chrome_visible = true;
  std::optional<std::vector<Rect>> clip{};
  const char* overlay = "false";
};

class LayoutTable : public LayoutTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  void expect_layout(const LayoutCase& c, std::uint64_t id) {
    const auto& page = record_of(*find_tab(state, id));
    EXPECT_EQ(page.bounds, c.page);
    EXPECT_TRUE(page.visible);
    EXPECT_EQ(on_top(chrome_id()), c.chrome_on_top);
    EXPECT_EQ(on_top(page.id), !c.chrome_on_top);
    EXPECT_EQ(chrome().visible, c.chrome_visible);
    EXPECT_EQ(chrome().clip, c.clip);
    ASSERT_FALSE(page.scripts.empty());
    EXPECT_EQ(page.scripts.back().source, std::string("window.__lumraOverlay = ") + c.overlay + ";");
    // Click swallowing reads the switch in the isolated world.
    EXPECT_EQ(page.scripts.back().world, platform::ScriptWorld::isolated);
  }
};

TEST_P(LayoutTable, BoundsStackingAndClip) {
  const LayoutCase& c = GetParam();
  const std::uint64_t id = settled_tab();
  c.arrange(state, *host);
  Tabs t = tabs();
  relayout(t);
  expect_layout(c, id);
}

// At start the UI view is made after the first tab, whose layout ran
// without it: once made, it is laid out as if it had been there all along.
TEST_P(LayoutTable, TheSameWhenTheUiViewComesAfterThePage) {
  const LayoutCase& c = GetParam();
  host->chrome.reset();
  const std::uint64_t id = settled_tab();
  c.arrange(state, *host);
  Tabs t = tabs();
  relayout(t);
  make_ui_view();
  forget_ui_view_layout(state.layout);
  relayout(t);
  expect_layout(c, id);
  const platform::Size client = client_rect_logical(t);
  EXPECT_EQ(chrome().bounds, (Rect{0, 0, client.w, client.h}));
}

const Rect kPage{0, 120, 1000, 580};
const Rect kStrip{0, 0, 1000, 120};

INSTANTIATE_TEST_SUITE_P(
    Modes, LayoutTable,
    ::testing::Values(
        LayoutCase{"NothingOpen", [](TabsState&, TestHost&) {}, kPage, false, true, std::nullopt},
        LayoutCase{"SidePanelClampedBelowTheBars",
                   [](TabsState& s, TestHost& h) {
                     h.panel = "settings";
                     s.layout.panel_rect = ChromeRect{700, 50, 300, 400};
                   },
                   kPage, true, true, std::vector<Rect>{kStrip, {700, 120, 300, 330}}, "true"},
        LayoutCase{"SuggestionsExactlyTheirBoxBelowTheBars",
                   [](TabsState& s, TestHost&) {
                     s.layout.suggest_open = true;
                     s.layout.suggest_rect = ChromeRect{100, 40, 400, 300};
                   },
                   kPage, true, true, std::vector<Rect>{kStrip, {100, 120, 400, 220}}, "true"},
        LayoutCase{"SuggestionsNeverBeyondTheClientArea",
                   [](TabsState& s, TestHost&) {
                     s.layout.suggest_open = true;
                     s.layout.suggest_rect = ChromeRect{900, 600, 200, 200};
                   },
                   kPage, true, true, std::vector<Rect>{kStrip, {900, 600, 100, 100}}, "true"},
        LayoutCase{"TabMenuCoversEverything", [](TabsState& s, TestHost&) { s.layout.tab_menu = 1; }, kPage, true,
                   true, std::nullopt, "true"},
        LayoutCase{"OtherOverlay",
                   [](TabsState& s, TestHost&) { s.layout.dom_overlay_rect = ChromeRect{10, 200, 50, 50}; }, kPage,
                   true, true, std::vector<Rect>{kStrip, {10, 200, 50, 50}}, "true"},
        LayoutCase{"HoverCard",
                   [](TabsState& s, TestHost&) { s.layout.tab_card_rect = ChromeRect{10, 30, 200, 100}; }, kPage,
                   true, true, std::vector<Rect>{kStrip, {10, 120, 200, 10}}},
        LayoutCase{"DownloadBubble", [](TabsState&, TestHost& h) { h.bubble = 7; }, kPage, true,
                   true, std::vector<Rect>{kStrip, {0, 656, 1000, 44}}},
        LayoutCase{"WindowFullscreenStrip", [](TabsState& s, TestHost&) { s.layout.window_fullscreen = true; },
                   Rect{0, 0, 1920, 1080}, true, true, std::vector<Rect>{{0, 0, 1920, 5}}},
        LayoutCase{"WindowFullscreenFullBars",
                   [](TabsState& s, TestHost&) {
                     s.layout.window_fullscreen = true;
                     s.layout.fullbar_open = true;
                   },
                   Rect{0, 0, 1920, 1080}, true, true, std::vector<Rect>{{0, 0, 1920, 120}}},
        LayoutCase{"PageFullscreen",
                   [](TabsState& s, TestHost&) {
                     s.layout.page_fullscreen_tab = s.list[s.active].id;
                     s.layout.panel_rect = ChromeRect{700, 50, 300, 400};
                   },
                   Rect{0, 0, 1000, 700}, false, false, std::nullopt},
        LayoutCase{"SplitDivider",
                   [](TabsState& s, TestHost&) { s.list[s.active].right_pane.emplace(); }, Rect{0, 120, 497, 580},
                   false, true, std::vector<Rect>{kStrip, {497, 120, 7, 580}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, BarHeightsByStyle) {
  struct Case {
    const char* style;
    bool hidden, address_row, bookmarks;
    std::array<double, 3> bars;
  };
  for (const Case& c : {Case{"chrome", false, false, true, {40, 46, 34}}, Case{"helium", false, false, false, {34, 34, 0}},
                        Case{"firefox", false, false, true, {44, 40, 28}}, Case{"apple", false, true, false, {40, 88, 0}},
                        Case{"other", false, false, false, {38, 54, 0}}, Case{"firefox", true, true, true, {44, 0, 0}}}) {
    settings::Settings st;
    st.ui_style = c.style;
    st.toolbar_hidden = c.hidden;
    st.address_row = c.address_row;
    st.bookmarks_bar = c.bookmarks;
    EXPECT_EQ(chrome_metrics(st), c.bars) << c.style;
  }
}

TEST_F(LayoutTest, SplitGeometry) {
  struct Case {
    double width, ratio;
    bool flipped;
    Rect page, pane;
  };
  const Case cases[] = {
      {1000, 0.5, false, {0, 120, 497, 580}, {504, 120, 496, 580}},
      {1000, 0.5, true, {504, 120, 496, 580}, {0, 120, 497, 580}},
      {1000, 0.0, false, {0, 120, 240, 580}, {247, 120, 753, 580}},  // the left side's minimum
      {1000, 1.0, false, {0, 120, 753, 580}, {760, 120, 240, 580}},  // the right side's minimum
      {1000, -3, false, {0, 120, 240, 580}, {247, 120, 753, 580}},
      {1000, 7, true, {760, 120, 240, 580}, {0, 120, 753, 580}},
      {8, 0.5, false, {0, 120, 1, 580}, {8, 120, 1, 580}},  // avail 2: a pixel each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.ratio << " " << c.flipped);
    window->fire_resized({c.width, 700});
    Tabs t = tabs();
    auto [page, pane] = split_geometry(t, c.flipped, c.ratio);
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(pane, c.pane);
  }
}

TEST_F(LayoutTest, NoTabsTouchesOnlyTheChrome) {
  Tabs t = tabs();
  relayout(t);
  EXPECT_EQ(chrome().bounds, (Rect{0, 0, 1000, 700}));
  EXPECT_FALSE(chrome().clip.has_value());
  relayout(t);
  EXPECT_EQ(std::count(chrome().calls.begin(), chrome().calls.end(), "bounds 0,0,1000,700"), 1);
}

TEST_F(LayoutTest, TabMenuDropsTheRegionAndClosingRestoresIt) {
  settled_tab();
  host->panel = "p";
  state.layout.panel_rect = ChromeRect{700, 150, 100, 100};
  Tabs t = tabs();
  relayout(t);
  ASSERT_TRUE(chrome().clip.has_value());
  state.layout.tab_menu = 1;
  relayout(t);
  EXPECT_FALSE(chrome().clip.has_value());
  // Once the page says where the menu is, the rest of the page shows.
  state.layout.tab_card_rect = ChromeRect{20, 40, 200, 300};
  relayout(t);
  EXPECT_EQ(chrome().clip, (std::vector<Rect>{kStrip, {20, 120, 200, 220}}));  // below the bars, which show anyway
  state.layout.tab_card_rect.reset();
  state.layout.tab_menu.reset();
  relayout(t);
  EXPECT_EQ(chrome().clip, (std::vector<Rect>{kStrip, {700, 150, 100, 100}}));
  // An unchanged region is not applied again.
  const auto clips = std::count_if(chrome().calls.begin(), chrome().calls.end(),
                                   [](const std::string& c) { return c.starts_with("clip"); });
  relayout(t);
  EXPECT_EQ(std::count_if(chrome().calls.begin(), chrome().calls.end(),
                          [](const std::string& c) { return c.starts_with("clip"); }),
            clips);
}

// The keyboard moves to a page only when the user switches to it: a page
// that settles later, a new-tab page or a closing suggestion list leave it
// in the address bar, where the user is typing.
TEST_F(LayoutTest, ThePageTakesTheKeyboardOnlyWhenTheUserSwitchesToIt) {
  const std::uint64_t a = settled_tab();
  EXPECT_EQ(views().focused(), record_of(*find_tab(state, a)).id);

  host->chrome->focus();  // the user clicks into the address bar
  Tabs t = tabs();
  relayout(t);
  EXPECT_EQ(views().focused(), chrome_id()) << "a relayout took the keyboard";

  const std::uint64_t fresh = open(std::string(kNewTabUrl));
  host->chrome->focus();
  find_tab(state, fresh)->loading = false;
  find_tab(state, fresh)->settling = false;
  relayout(t);
  EXPECT_EQ(views().focused(), chrome_id()) << "a new-tab page took the keyboard";

  state.layout.suggest_open = true;
  relayout(t);
  state.layout.suggest_open = false;
  relayout(t);
  EXPECT_EQ(views().focused(), chrome_id()) << "closing the suggestions took the keyboard";

  activate_tab(t, *index_of(state, a));
  EXPECT_EQ(views().focused(), record_of(*find_tab(state, a)).id);
}

// A new-tab page opened before the UI view exists hands the keyboard to
// the address bar once the UI view is made; a page keeps it.
TEST_F(LayoutTest, TheFirstTabsKeyboardWaitsForALateUiView) {
  for (const bool new_tab_page : {true, false}) {
    SCOPED_TRACE(new_tab_page ? "new-tab page" : "page");
    state = TabsState{};
    host->chrome.reset();
    const std::uint64_t id = open(new_tab_page ? std::optional<std::string>() : std::string("https://a.test/"));
    const std::uint64_t page = record_of(*find_tab(state, id)).id;
    make_ui_view();
    forget_ui_view_layout(state.layout);
    Tabs t = tabs();
    relayout(t);
    EXPECT_EQ(views().focused(), new_tab_page ? chrome_id() : page);
    EXPECT_TRUE(on_top(page));
  }
}

// A notice over the page neither takes the keyboard nor gives it back when
// it goes: the user who clicked into the address bar meanwhile goes on
// typing there. A menu takes it and gives it back to the page.
TEST_F(LayoutTest, ANoticeLeavesTheKeyboardWhereTheUserPutIt) {
  const std::uint64_t a = settled_tab();
  const auto page = record_of(*find_tab(state, a)).id;
  Tabs t = tabs();
  ASSERT_EQ(views().focused(), page);

  state.layout.dom_overlay_rect = ChromeRect{500, 780, 200, 40};
  state.layout.dom_overlay_notice = true;
  relayout(t);
  EXPECT_EQ(views().focused(), page) << "a notice took the keyboard from the page";

  host->chrome->focus();  // the user clicks into the address bar
  state.layout.dom_overlay_rect.reset();
  state.layout.dom_overlay_notice = false;
  relayout(t);
  EXPECT_EQ(views().focused(), chrome_id()) << "the notice's end took the keyboard from the address bar";

  // A notice that becomes a menu: the menu takes the keyboard, and gives it
  // back to the page when it closes.
  state.layout.dom_overlay_rect = ChromeRect{500, 780, 200, 40};
  state.layout.dom_overlay_notice = true;
  relayout(t);
  find_tab(state, a)->webview->focus();  // the user clicks into the page
  state.layout.dom_overlay_rect = ChromeRect{10, 300, 400, 200};
  state.layout.dom_overlay_notice = false;
  relayout(t);
  EXPECT_EQ(views().focused(), chrome_id());
  state.layout.dom_overlay_rect.reset();
  relayout(t);
  EXPECT_EQ(views().focused(), page);
}

TEST_F(LayoutTest, SwitchingLeavesTheOldPageUntilTheDeferredHide) {
  const std::uint64_t a = settled_tab("https://a.test/");
  const std::uint64_t b = settled_tab("https://b.test/");
  const auto& pa = record_of(*find_tab(state, a));
  const auto& pb = record_of(*find_tab(state, b));
  Tabs t = tabs();
  activate_tab(t, 0);
  EXPECT_TRUE(on_top(pa.id));
  EXPECT_TRUE(pb.visible);  // still behind the new page
  clock.advance(std::chrono::milliseconds(249));
  layout_housekeeping(t);
  EXPECT_TRUE(pb.visible);
  clock.advance(std::chrono::milliseconds(1));
  layout_housekeeping(t);
  EXPECT_FALSE(pb.visible);
  EXPECT_TRUE(pa.visible);
  EXPECT_TRUE(state.layout.deferred_hide.empty());
}

// A new or woken page comes to the front at once, drawing the look's
// colour until it has settled, and the page shown before goes at once: no
// click meant for the new tab can land on the old one.
TEST_F(LayoutTest, ASettlingPageIsShownAtOnceAndThePageBeforeGoes) {
  const std::uint64_t a = settled_tab("https://a.test/");
  const std::uint64_t b = open("https://b.test/");  // loading, settling
  const auto& pa = record_of(*find_tab(state, a));
  const auto& pb = record_of(*find_tab(state, b));
  EXPECT_TRUE(on_top(pb.id));
  EXPECT_TRUE(pb.visible);
  EXPECT_FALSE(pa.visible);
  EXPECT_TRUE(state.layout.deferred_hide.empty());
  // Settling ends 800 ms after the activation; the page stays in front.
  find_tab(state, b)->loading = false;
  Tabs t = tabs();
  clock.advance(std::chrono::milliseconds(799));
  layout_housekeeping(t);
  EXPECT_TRUE(find_tab(state, b)->settling);
  clock.advance(std::chrono::milliseconds(1));
  layout_housekeeping(t);
  EXPECT_FALSE(find_tab(state, b)->settling);
  EXPECT_TRUE(on_top(pb.id));
  // The same for a new-tab page, which settles only by that pass.
  const std::uint64_t c = open(std::string(kNewTabUrl));
  EXPECT_TRUE(on_top(record_of(*find_tab(state, c)).id));
  EXPECT_FALSE(pb.visible);
}

// The keyboard follows the tab shown, known by its id: the neighbour that
// takes a closed tab's place in the strip gets it, and so does the page
// when the pane that had it closes.
TEST_F(LayoutTest, TheKeyboardFollowsTheShownTabAcrossClosingTabsAndPanes) {
  const std::uint64_t a = settled_tab("https://a.test/");
  const std::uint64_t b = settled_tab("https://b.test/");
  const std::uint64_t c = settled_tab("https://c.test/");
  Tabs t = tabs();
  activate_tab(t, *index_of(state, b));
  ASSERT_EQ(views().focused(), record_of(*find_tab(state, b)).id);
  close_tab(t, b);  // c moves into b's place, index 1
  ASSERT_EQ(state.active, 1u);
  EXPECT_EQ(views().focused(), record_of(*find_tab(state, c)).id);

  // Closing into a new-tab page leaves the keyboard with the address bar.
  const std::uint64_t n = open(std::string(kNewTabUrl));
  activate_tab(t, *index_of(state, c));
  ASSERT_EQ(views().focused(), record_of(*find_tab(state, c)).id);
  // Put the new-tab page right of c, then close c.
  std::swap(state.list[1], state.list[2]);
  state.active = 2;
  close_tab(t, c);
  ASSERT_EQ(state.list[state.active].id, n);
  EXPECT_EQ(views().focused(), chrome_id());

  activate_tab(t, *index_of(state, a));
  open_split_view(t, "https://pane.test/", std::nullopt);
  Tab& tab = *find_tab(state, a);
  tab.right_pane->settling = false;
  relayout(t);
  ASSERT_EQ(views().focused(), tab.right_pane->webview->id());
  close_split(t, a);
  EXPECT_EQ(views().focused(), record_of(*find_tab(state, a)).id);

  // A pane that did not have the keyboard leaves it where it is.
  open_split_view(t, "https://pane.test/", std::nullopt);
  find_tab(state, a)->right_pane->settling = false;
  relayout(t);
  host->chrome->focus();  // the user clicks into the address bar
  close_split(t, a);
  EXPECT_EQ(views().focused(), chrome_id());
}

TEST_F(LayoutTest, PageFullscreenEndsWhenAnotherTabIsActivated) {
  const std::uint64_t a = settled_tab("https://a.test/");
  settled_tab("https://b.test/");
  state.layout.page_fullscreen_tab = find_tab(state, a) ? state.list[state.active].id : 0;
  state.layout.page_fs_window = true;
  state.layout.page_fs_was_maximized = true;
  Tabs t = tabs();
  relayout(t);
  EXPECT_FALSE(chrome().visible);
  activate_tab(t, 0);
  EXPECT_FALSE(state.layout.page_fullscreen_tab.has_value());
  EXPECT_TRUE(chrome().visible);
  EXPECT_EQ(window->calls(), (std::vector<std::string>{"fullscreen 0", "maximize"}));
}

}  // namespace
}  // namespace lumra::app::tabs::test
