// Zoom of the active tab and the reload of new-tab pages for a new look.

#include <cmath>

#include "app/state/zoom_background.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs_seams.hpp"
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
  tabs::zoom_active_tab(app(), 0.1);
  EXPECT_EQ(renders().size(), 1u);
  EXPECT_EQ(last_render()["zoom"], 1.0);
}

TEST_F(ZoomBackground, BackgroundReloadsExactlyTheNewTabPages) {
  std::vector<std::uint64_t> ntp = {open_tab("lumra://newtab"), open_tab("lumra://newtab"), open_tab("lumra://newtab")};
  std::vector<std::uint64_t> web = {open_tab("https://a.test/"), open_tab("https://b.test/")};
  app().tabs.list[1].url = "";  // an empty address counts as the new-tab page
  app().ai.ntp_cache = "old page";
  bridge().push.particles_paused = true;
  for (auto v : ntp) tab_record(v).calls.clear();
  for (auto v : web) tab_record(v).calls.clear();

  const auto pushes = renders().size();
  state::apply_window_background(app(), bridge());
  for (auto v : ntp) EXPECT_EQ(tab_record(v).calls, std::vector<std::string>{"navigate lumra://newtab"});
  for (auto v : web) EXPECT_TRUE(tab_record(v).calls.empty());
  EXPECT_FALSE(app().ai.ntp_cache.has_value());
  EXPECT_FALSE(bridge().push.particles_paused);
  EXPECT_EQ(renders().size(), pushes) << "its callers push";
}

}  // namespace
}  // namespace lumra::app::test
