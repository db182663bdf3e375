// Page fullscreen is one record, the layout's: it hides the bars for the
// tab that holds it, and leaving it undoes only what entering it did.
#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/fullscreen.hpp"
#include "app/tabs/layout.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

// Both tabs are opened before each test, b last, so b is the active one at index 1 and a waits at
// index 0.
class FullscreenTest : public TabsFixture {
 protected:
  void SetUp() override {
    a = open("https://a.test/");
    b = open("https://b.test/");
  }
  platform::fake::ViewRecord& chrome_record() { return views().record(chrome_id()); }
  std::uint64_t a = 0, b = 0;
};

TEST_F(FullscreenTest, ThePageCoversTheWindowAndTheWindowComesBackAsItWas) {
  window->maximize();
  Tabs t = tabs();
  page_fullscreen_changed(t, true);
  EXPECT_EQ(state.layout.page_fullscreen_tab, b);
  EXPECT_TRUE(window->fullscreen());
  EXPECT_FALSE(chrome_record().visible) << "the bars are hidden";
  EXPECT_EQ(record_of(*find_tab(state, b)).bounds.y, 0);
  // A repeated report must not record the window's state afresh. The window is fullscreen by now,
  // so a second look would clear page_fs_window, and leaving would then not restore the window.
  page_fullscreen_changed(t, true);
  EXPECT_TRUE(state.layout.page_fs_window);

  page_fullscreen_changed(t, false);
  EXPECT_FALSE(state.layout.page_fullscreen_tab.has_value());
  EXPECT_FALSE(window->fullscreen());
  const auto& calls = window->calls();
  // Guards the index size() - 2 below, which would wrap around on a shorter list.
  ASSERT_GE(calls.size(), 2u);
  // The order matters as well as the calls: fullscreen ends first, then the window is maximised.
  EXPECT_EQ(calls[calls.size() - 2], "fullscreen 0");
  EXPECT_EQ(calls.back(), "maximize") << "maximised as before";
  EXPECT_TRUE(chrome_record().visible);
  EXPECT_EQ(record_of(*find_tab(state, b)).bounds.y, chrome_height(host->settings_value));
}

TEST_F(FullscreenTest, AWindowFullscreenTheUserChoseStays) {
  window->set_monitor_size({1000, 700});
  Tabs t = tabs();
  toggle_fullscreen(t);  // F11
  EXPECT_TRUE(window->fullscreen());
  page_fullscreen_changed(t, true);
  EXPECT_FALSE(state.layout.page_fs_window) << "the window was fullscreen already";
  EXPECT_FALSE(chrome_record().visible);
  window->set_fullscreen(false);  // the engine restores the window on its own
  // The window has already dropped out of fullscreen here, so leaving the page's fullscreen has to
  // put it back for window_fullscreen to stay true.
  page_fullscreen_changed(t, false);
  EXPECT_TRUE(window->fullscreen());
  EXPECT_TRUE(state.layout.window_fullscreen);
  EXPECT_TRUE(chrome_record().visible);
}

TEST_F(FullscreenTest, LeavingOrClosingTheTabEndsIt) {
  Tabs t = tabs();
  page_fullscreen_changed(t, true);
  activate_tab(t, 0);
  EXPECT_FALSE(state.layout.page_fullscreen_tab.has_value());
  EXPECT_FALSE(window->fullscreen());
  EXPECT_TRUE(chrome_record().visible);
  // The switch came from the browser, not from the page, so b's page has to be told by script.
  const auto& scripts = record_of(*find_tab(state, b)).scripts;
  EXPECT_NE(scripts.back().source.find("exitFullscreen"), std::string::npos) << "the page is asked to leave";

  // The call names no tab: the record goes to the active one, which is a since the switch above.
  page_fullscreen_changed(t, true);
  EXPECT_EQ(state.layout.page_fullscreen_tab, a);
  close_tab(t, a);
  EXPECT_FALSE(state.layout.page_fullscreen_tab.has_value());
  EXPECT_FALSE(window->fullscreen());
}

}  // namespace
}  // namespace lumra::app::tabs::test
