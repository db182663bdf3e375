// Popups the UI page reports reach the tabs module's layout: the UI view is
// clipped to the bars plus their rectangles and drawn over the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/command_handler.hpp"
#include "app/chrome_seams.hpp"
#include "app/tabs/layout.hpp"
#include "app_fixture.hpp"

namespace lumra::app::test {
namespace {

// One tab is open from the start, so there is a page for the popups to lie over. Commands go in as
// JSON text, through the handler that serves the UI page.
class OverlayLayoutTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    tab_ = open_tab("https://a.test/");
  }
  void command(const std::string& text) { commands::handle_chrome_command(app(), text); }
  std::uint64_t tab_ = 0;
};

TEST_F(OverlayLayoutTest, APanelRectangleClipsTheUiViewUntilThePanelCloses) {
  command(R"({"cmd":"panel","name":"settings"})");
  command(R"({"cmd":"panelRect","open":true,"x":100,"y":200,"w":300,"h":150})");
  ASSERT_TRUE(ui_record().clip.has_value());
  // The first rectangle is the bars, the second the panel. This refers into the record, so it must
  // not be used after closePanel, which empties the clip.
  const auto& clip = *ui_record().clip;
  ASSERT_EQ(clip.size(), 2u);
  EXPECT_EQ(clip[1], (platform::Rect{100, 200, 300, 150}));
  EXPECT_EQ(clip[0].h, tabs::chrome_height(app().store.settings));
  const auto& calls = ui_record().calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "raise"), calls.end());  // drawn over the page

  // Both the clip and the stored rectangle must go; a rectangle left behind would come back with
  // the next layout.
  command(R"({"cmd":"closePanel"})");
  EXPECT_FALSE(ui_record().clip.has_value());
  EXPECT_FALSE(app().tabs.layout.panel_rect.has_value());
}

TEST_F(OverlayLayoutTest, SuggestionsCardsAndPageOverlaysEachAddTheirRectangle) {
  struct Case {
    const char* open;
    const char* close;
    platform::Rect want;
  };
  // The margin is added on every side: x 50 - 24 = 26, y 150 - 24 = 126, width 200 + 48 = 248,
  // height 100 + 48 = 148. The other two kinds are used as reported.
  const Case cases[] = {
      {R"({"cmd":"suggest","open":true,"x":50,"y":150,"w":200,"h":100})", R"({"cmd":"suggest"})",
       {26, 126, 248, 148}},  // with its 24-pixel margin
      {R"({"cmd":"tabCard","open":true,"x":60,"y":140,"w":220,"h":90})", R"({"cmd":"tabCard"})", {60, 140, 220, 90}},
      {R"({"cmd":"domOverlay","rect":[10,300,400,200]})", R"({"cmd":"domOverlay"})", {10, 300, 400, 200}},
  };
  for (const Case& c : cases) {
    command(c.open);
    ASSERT_TRUE(ui_record().clip.has_value()) << c.open;
    const auto& clip = *ui_record().clip;
    // Searched for rather than indexed, so the order of the rectangles is left open.
    EXPECT_NE(std::find(clip.begin(), clip.end(), c.want), clip.end()) << c.open;
    // The same command without a rectangle closes the popup. As each case ends with no clip, the
    // next one starts clean and cannot pass on a leftover rectangle.
    command(c.close);
    EXPECT_FALSE(ui_record().clip.has_value()) << c.close;
  }
}

}  // namespace
}  // namespace lumra::app::test
