// The overlay and strip commands of the UI page: each writes the layout's
// own record (or the tab's zoom), and the layout acts on it: the UI view is
// clipped to the bars plus the popups' rectangles and drawn over the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/layout.hpp"
#include "app/overlays/overlay_commands.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/app_fixture.hpp"

namespace lumra::app::test {
namespace {

// Each test starts with a built app and one open tab, whose id is tab_. Commands go in as the JSON
// text the UI page sends; the outcome is read from the layout state, from the recorded UI view or
// from the count of pushes to the UI.
class OverlayLayoutTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    tab_ = open_tab("https://a.test/");
  }
  void command(const std::string& text) { commands::handle_chrome_command(app(), text); }
  const tabs::LayoutState& layout() { return app().tabs.layout; }
  std::uint64_t tab_ = 0;
};

TEST_F(OverlayLayoutTest, APanelRectangleClipsTheUiViewUntilThePanelCloses) {
  command(R"({"cmd":"panel","name":"settings"})");
  command(R"({"cmd":"panelRect","open":true,"x":100,"y":200,"w":300,"h":150})");
  ASSERT_TRUE(ui_record().clip.has_value());
  // This reference points into the optional that closePanel empties below, so it must not be read
  // after that command.
  const auto& clip = *ui_record().clip;
  // The bars' rectangle comes first and the popup's after it. The bars' height depends on the
  // settings, so it is compared with chrome_height and not with a fixed number.
  ASSERT_EQ(clip.size(), 2u);
  EXPECT_EQ(clip[1], (platform::Rect{100, 200, 300, 150}));
  EXPECT_EQ(clip[0].h, tabs::chrome_height(app().store.settings));
  const auto& calls = ui_record().calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "raise"), calls.end());  // drawn over the page

  // With no popup left the clip is absent altogether; it is not cut down to the bars alone.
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
  // Each popup closes by the same command sent without its open flag or rectangle. The cases share
  // one app, so a rectangle left behind by one would still show as a clip after the close.
  const Case cases[] = {
      {R"({"cmd":"suggest","open":true,"x":50,"y":150,"w":200,"h":100})", R"({"cmd":"suggest"})",
       {50, 150, 200, 100}},  // its own box: no margin the page would leave black
      {R"({"cmd":"tabCard","open":true,"x":60,"y":140,"w":220,"h":90})", R"({"cmd":"tabCard"})", {60, 140, 220, 90}},
      {R"({"cmd":"domOverlay","rect":[10,300,400,200]})", R"({"cmd":"domOverlay"})", {10, 300, 400, 200}},
  };
  for (const Case& c : cases) {
    command(c.open);
    ASSERT_TRUE(ui_record().clip.has_value()) << c.open;
    const auto& clip = *ui_record().clip;
    // The rectangle is searched for, since its place in the clip is not part of the rule here.
    EXPECT_NE(std::find(clip.begin(), clip.end(), c.want), clip.end()) << c.open;
    command(c.close);
    EXPECT_FALSE(ui_record().clip.has_value()) << c.close;
  }
}

TEST_F(OverlayLayoutTest, TheTabMenuOpensUnclippedAndClosesOnce) {
  command(R"({"cmd":"tabMenu","id":)" + std::to_string(tab_) + "}");
  EXPECT_EQ(layout().tab_menu, tab_);
  EXPECT_EQ(layout().overlay_mode, 3);
  EXPECT_FALSE(ui_record().clip.has_value()) << "the UI view covers the window";

  // The count is taken after the menu opened, so it measures the closing alone: from n it goes to
  // n + 1 on the first close and stays there on the second.
  const auto pushes = app().ui.pushes;
  command(R"({"cmd":"tabMenuClose"})");
  EXPECT_FALSE(layout().tab_menu.has_value());
  EXPECT_EQ(layout().overlay_mode, 0);
  EXPECT_EQ(app().ui.pushes, pushes + 1);
  command(R"({"cmd":"tabMenuClose"})");
  EXPECT_EQ(app().ui.pushes, pushes + 1) << "nothing was open";

  command(R"({"cmd":"tabMenu","id":)" + std::to_string(tab_) + "}");
  command(R"({"cmd":"tabMenu"})");
  EXPECT_FALSE(layout().tab_menu.has_value()) << "without an id the menu closes";
}

TEST_F(OverlayLayoutTest, RectanglesFollowTheirRules) {
  // A card without width is not stored even though open is true.
  command(R"({"cmd":"tabCard","open":true,"x":10,"y":20,"w":0,"h":50})");
  EXPECT_FALSE(layout().tab_card_rect.has_value()) << "no width";
  command(R"({"cmd":"panelRect","open":true,"x":10,"y":20,"w":30,"h":40})");
  EXPECT_EQ(layout().panel_rect, (tabs::ChromeRect{10, 20, 30, 40}));
  // The open flag outranks the coordinates: a full rectangle with open set to false still clears
  // the stored one.
  command(R"({"cmd":"panelRect","open":false,"x":10,"y":20,"w":30,"h":40})");
  EXPECT_FALSE(layout().panel_rect.has_value());

  // A panel and the tab menu are opened first, so that the page overlay has both to close.
  command(R"({"cmd":"panel","name":"settings"})");
  command(R"({"cmd":"tabMenu","id":)" + std::to_string(tab_) + "}");
  command(R"({"cmd":"domOverlay","rect":[10,20,0.5,0]})");
  // A page overlay's sides are raised to at least one pixel, 0.5 and 0 both becoming 1, where the
  // card above was dropped for a zero width.
  EXPECT_EQ(layout().dom_overlay_rect, (tabs::ChromeRect{10, 20, 1, 1}));
  EXPECT_FALSE(app().ui.open_panel.has_value()) << "another overlay closes the panel";
  EXPECT_FALSE(layout().tab_menu.has_value());
  command(R"({"cmd":"domOverlay","rect":null})");
  EXPECT_FALSE(layout().dom_overlay_rect.has_value());

  // A question the core asked waits for its answer: a notice the page
  // reported just before it opened does not dismiss it.
  for (const char* asked : {"close", "recovered"}) {
    // The overlay sent here has no notice flag, the form that closed the settings panel above, so
    // the panel's name alone keeps it open.
    app().ui.open_panel = asked;
    command(R"({"cmd":"domOverlay","rect":[500,780,200,40]})");
    EXPECT_EQ(app().ui.open_panel, asked);
    // The rectangle is cleared so that the next round starts without a page overlay.
    command(R"({"cmd":"domOverlay","rect":null})");
  }

  // A notice closes nothing: one reported before the page learned that a
  // panel, the tab menu or the suggestions opened leaves them open.
  command(R"({"cmd":"panel","name":"passwords"})");
  command(R"({"cmd":"tabMenu","id":)" + std::to_string(tab_) + "}");
  command(R"({"cmd":"suggest","open":true,"x":50,"y":150,"w":200,"h":100})");
  // The notice flag makes the difference from the overlay that closed the panel and the menu
  // earlier. The checks also show that a panel, the tab menu and the suggestions can be open at
  // once.
  command(R"({"cmd":"domOverlay","rect":[500,780,200,40],"notice":true})");
  EXPECT_EQ(app().ui.open_panel, "passwords");
  EXPECT_TRUE(layout().tab_menu.has_value());
  EXPECT_TRUE(layout().suggest_open);
  EXPECT_TRUE(layout().dom_overlay_notice);
}

TEST_F(OverlayLayoutTest, TheSameSuggestionListLaysOutOnce) {
  // From n pushes, the first open gives n + 1, the identical second open adds none, and the close
  // gives n + 2.
  const auto pushes = app().ui.pushes;
  const std::string open = R"({"cmd":"suggest","open":true,"x":50,"y":150,"w":200,"h":100})";
  command(open);
  command(open);
  EXPECT_TRUE(layout().suggest_open);
  EXPECT_EQ(app().ui.pushes, pushes + 1);
  command(R"({"cmd":"suggest"})");
  EXPECT_FALSE(layout().suggest_open);
  EXPECT_FALSE(layout().suggest_rect.has_value());
  EXPECT_EQ(app().ui.pushes, pushes + 2);
}

TEST_F(OverlayLayoutTest, TheFullBarsExistOnlyInWindowFullscreen) {
  // Outside window fullscreen the command is ignored.
  command(R"({"cmd":"fullbar","open":true})");
  EXPECT_FALSE(layout().fullbar_open);
  // The flag is set straight in the state, so the layout first acts on it when the next command
  // arrives.
  app().tabs.layout.window_fullscreen = true;
  command(R"({"cmd":"fullbar","open":true})");
  EXPECT_TRUE(layout().fullbar_open);
  const auto& clip = ui_record().clip;
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->front().h, tabs::chrome_height(app().store.settings)) << "the whole bars, not the strip";
  command(R"({"cmd":"fullbar"})");
  EXPECT_FALSE(layout().fullbar_open);
  ASSERT_TRUE(ui_record().clip.has_value());
  // In window fullscreen the clip stays after the bars close and its first rectangle shrinks to a
  // strip 5 high, whereas a normal window loses its clip with the last popup.
  EXPECT_EQ(ui_record().clip->front().h, 5);
}

TEST_F(OverlayLayoutTest, TheDownloadStripClosesAndStopsBeingKeptVisible) {
  // The bubble is set by hand, so relayout has to be called for the overlay mode to follow. The
  // close command below needs no such call.
  app().downloads.bubble = 4;
  tabs::relayout(app());
  EXPECT_EQ(layout().overlay_mode, 7);
  command(R"({"cmd":"downloadBubbleClose"})");
  EXPECT_FALSE(app().downloads.bubble.has_value());
  EXPECT_EQ(layout().overlay_mode, 0);
}

TEST_F(OverlayLayoutTest, ZoomIsTheTabsAndSurvivesSwitchingAndSleeping) {
  command(R"({"cmd":"zoom","delta":0.1})");
  command(R"({"cmd":"zoom","delta":0.1})");
  // Deltas add up, 1.0 + 0.1 + 0.1 = 1.2. The comparison allows a tiny error because 0.1 has no
  // exact binary form.
  EXPECT_NEAR(app().tabs.list[0].zoom, 1.2, 1e-9);
  EXPECT_NEAR(tab_record(tab_).zoom, 1.2, 1e-9);
  const auto other = open_tab("https://b.test/");
  EXPECT_NEAR(tab_record(other).zoom, 1.0, 1e-9);
  // The first tab sleeps, then wakes on activation with its zoom.
  app().tabs.list[0].webview.reset();
  command(R"({"cmd":"selectTab","id":)" + std::to_string(tab_) + "}");
  ASSERT_TRUE(app().tabs.list[0].webview);
  // Waking created a new view, so it is looked up by its own id. A fresh tab starts at 1.0, as the
  // second one showed, so the 1.2 comes from the value kept in the tab.
  EXPECT_NEAR(views().record(app().tabs.list[0].webview->id()).zoom, 1.2, 1e-9);
  command(R"({"cmd":"zoom"})");
  EXPECT_NEAR(app().tabs.list[0].zoom, 1.0, 1e-9) << "a missing delta resets";
}

}  // namespace
}  // namespace lumra::app::test
