// Zoom of the active tab, and the colours and new-tab pages of a new look.

#include <algorithm>
#include <cmath>

#include "app/state/zoom_background.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app_state/state_fixture.hpp"

namespace lumra::app::test {
namespace {

class ZoomBackground : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    make_app();
  }
  // The zoom is kept on the tab record.
  double& zoom_of(std::uint64_t id) { return tabs::find_tab(app().tabs, id)->zoom; }
};

TEST_F(ZoomBackground, ZoomStaysInItsBoundsAndReachesTheView) {
  const auto view = open_tab("https://a.test/");
  for (int i = 0; i < 10; ++i) tabs::zoom_active_tab(app(), 0.1);
  EXPECT_NEAR(zoom_of(view), 2.0, 1e-9);
  EXPECT_NEAR(tab_record(view).zoom, 2.0, 1e-9);
  EXPECT_NEAR(last_render()["zoom"].get<double>(), 2.0, 1e-9);

  struct Case {
    double from, delta, want;
  };
  for (const Case c : {Case{4.95, 0.1, 5.0}, Case{0.3, -0.1, 0.25}, Case{3.7, 0, 1.0}, Case{0.25, -5, 0.25}}) {
    zoom_of(view) = c.from;
    tabs::zoom_active_tab(app(), c.delta);
    EXPECT_NEAR(zoom_of(view), c.want, 1e-9) << c.from << " " << c.delta;
  }
}

TEST_F(ZoomBackground, ZoomOfASleepingTabIsKeptAndPushed) {
  const auto view = open_tab("https://a.test/");
  app().tabs.list.back().webview.reset();
  const auto pushes = renders().size();
  tabs::zoom_active_tab(app(), -0.1);
  EXPECT_NEAR(zoom_of(view), 0.9, 1e-9);
  EXPECT_EQ(renders().size(), pushes + 1);
}

TEST_F(ZoomBackground, NoActiveTabStillPushes) {
  const auto pushes = renders().size();
  tabs::zoom_active_tab(app(), 0.1);
  EXPECT_EQ(renders().size(), pushes + 1);
  EXPECT_EQ(last_render()["zoom"], 1.0);
}

constexpr platform::Rgba kWhite{255, 255, 255, 255};

TEST_F(ZoomBackground, LookChangeRecoloursViewsAndWindowAndReloadsExactlyTheNewTabPages) {
  app().store.settings.ui_style = "lumra";
  app().store.settings.theme = "light";
  std::vector<std::uint64_t> ntp = {open_tab("lumra://newtab"), open_tab("lumra://newtab"), open_tab("lumra://newtab")};
  std::vector<std::uint64_t> web = {open_tab("https://a.test/"), open_tab("https://b.test/")};
  app().tabs.list[1].url = "";  // an empty address counts as the new-tab page
  app().ai.ntp_cache = "old page";
  bridge().push.particles_paused = true;
  for (auto v : ntp) tab_record(v).calls.clear();
  for (auto v : web) tab_record(v).calls.clear();

  app().store.settings.theme = "dark";
  const auto pushes = renders().size();
  state::apply_window_background(app(), bridge());
  // Dark "lumra": page colour #070a10, window colour #0c1018.
  for (auto v : ntp)
    EXPECT_EQ(tab_record(v).calls, (std::vector<std::string>{"background 7,10,16,255", "navigate lumra://newtab"}));
  for (auto v : web) EXPECT_EQ(tab_record(v).calls, std::vector<std::string>{"background 12,16,24,255"});
  EXPECT_EQ(window().background(), (platform::Rgba{7, 10, 16, 255}));
  EXPECT_NE(std::find(window().calls().begin(), window().calls().end(), "background 7,10,16"), window().calls().end());
  // The reloaded new-tab page is built in the new look, not the one of the start.
  auto page = views().fetch_internal("lumra://newtab");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->body.find("<body class=\"dark "), std::string::npos) << page->body;
  // The old kept page was dropped; the one just built is kept instead.
  ASSERT_TRUE(app().ai.ntp_cache.has_value());
  EXPECT_EQ(*app().ai.ntp_cache, page->body);
  EXPECT_FALSE(bridge().push.particles_paused);
  EXPECT_EQ(renders().size(), pushes) << "its callers push";
}

// A page that paints no background of its own must be readable in a dark
// look: the look's colour only covers the time before the page commits.
TEST_F(ZoomBackground, WebPagesAreDrawnOnWhiteOnceCommittedAndOwnPagesKeepTheLook) {
  app().store.settings.ui_style = "firefox";
  app().store.settings.theme = "dark";
  const platform::Rgba window_colour{0x1c, 0x1b, 0x22, 255};
  const platform::Rgba page_colour{0x2b, 0x2a, 0x33, 255};
  struct Case {
    const char* opened;
    const char* committed;
    platform::Rgba before, after;
  };
  for (const Case c : {Case{"https://a.test/", "https://a.test/", window_colour, kWhite},
                       Case{"file:///tmp/plain.html", "file:///tmp/plain.html", window_colour, kWhite},
                       Case{"lumra://newtab", "lumra://newtab", page_colour, page_colour},
                       Case{"lumra://settings", "lumra://settings", window_colour, window_colour},
                       Case{"https://b.test/", "about:blank", window_colour, window_colour}}) {
    SCOPED_TRACE(std::string(c.opened) + " -> " + c.committed);
    const auto tab = open_tab(c.opened);
    auto& record = tab_record(tab);
    EXPECT_EQ(record.background, c.before) << "before the first commit";
    views().fire_load(record.id, platform::LoadStage::started, c.committed);
    EXPECT_EQ(record.background, c.after);
  }

  // A look change does not turn a committed web page dark again, and its
  // next own page is drawn in the new look.
  const auto tab = open_tab("https://a.test/");
  auto& record = tab_record(tab);
  views().fire_load(record.id, platform::LoadStage::started, "https://a.test/");
  app().store.settings.theme = "light";
  state::apply_window_background(app(), bridge());
  EXPECT_EQ(record.background, kWhite);
  views().fire_load(record.id, platform::LoadStage::started, "lumra://settings");
  EXPECT_EQ(record.background, (platform::Rgba{0xf0, 0xf0, 0xf4, 255}));
}

}  // namespace
}  // namespace lumra::app::test
