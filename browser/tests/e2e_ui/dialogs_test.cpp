// The dialogs the core opens over the pages: the close confirmation and the
// offer to bring back the tabs of a run that crashed. Both must be on the
// screen for a real click, and their screenshots go to <build>/e2e_shots.
#include <filesystem>

#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

class UiDialogs : public UiSession {
 protected:
  // What a crashed run leaves: its marker and a session of two tabs.
  void leave_crash_marker() {
    fs::create_directories(data());
    testing::write_file(data() / "run.marker", R"({"pid":4242,"started":1,"version":"1.1"})");
    testing::write_file(data() / "session.json",
                        R"({"tabs":[{"url":"http://127.0.0.1:9/a"},{"url":"http://127.0.0.1:9/b"}],"active":1})");
  }
};

// The element lies inside the UI view's own area (nothing of it cut off).
std::string on_screen(const std::string& selector) {
  return "(function(){var e=document.querySelector('" + selector +
         "');if(!e)return false;var r=e.getBoundingClientRect();"
         "return r.width>0&&r.height>0&&r.top>=0&&r.left>=0&&r.bottom<=innerHeight&&r.right<=innerWidth;})()";
}

// Nothing of the page lies over the element's middle.
std::string uncovered(const std::string& selector) {
  return "(function(){var e=document.querySelector('" + selector +
         "');if(!e)return false;var r=e.getBoundingClientRect();"
         "var top=document.elementFromPoint(r.left+r.width/2,r.top+r.height/2);return !!top&&e.contains(top);})()";
}

TEST_F(UiDialogs, TheCloseConfirmationIsOnScreenAndItsButtonQuits) {
  // The new-tab page below the dialog holds still for the screenshot.
  prepare_settings({{"anim", false}});
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"newTab"})"}});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2; }));
  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "close"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("close-confirm"))));
  ASSERT_TRUE(wait_ui(*p, on_screen("[data-testid=close-dialog]")));
  EXPECT_TRUE(wait_ui(*p, uncovered("[data-testid=close-confirm]")));
  EXPECT_TRUE(wait_ui(*p, uncovered("[data-testid=close-cancel]")));
  fs::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*p, fs::path(LUMRA_SHOTS_DIR) / "dialog-close.png"));
  press(*p, testid("close-confirm"));
  EXPECT_EQ(p->wait_exit(std::chrono::seconds(30)), 0);
}

TEST_F(UiDialogs, TheRecoveryOfferIsOnScreenAfterACrash) {
  prepare_settings({{"anim", false}});  // a still new-tab page for the screenshot
  leave_crash_marker();
  auto p = start();
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "recovered"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("recovered"))));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=recovered]').textContent.includes("
                          "'Прошлый запуск завершился аварийно')"));
  ASSERT_TRUE(wait_ui(*p, on_screen("[data-testid=recovered]")));
  fs::create_directories(LUMRA_SHOTS_DIR);
  // The status notice says the same; it must not cover the offer.
  EXPECT_TRUE(wait_ui(*p, uncovered("[data-testid=recover-restore]")));
  EXPECT_TRUE(steady_screenshot(*p, fs::path(LUMRA_SHOTS_DIR) / "dialog-recovered.png"));
  finish(*p);
}

TEST_F(UiDialogs, TheRecoveryOffersButtonBringsTheTabsBack) {
  leave_crash_marker();
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, on_screen("[data-testid=recover-restore]")));
  press(*p, testid("recover-restore"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    int found = 0;
    for (const auto& t : s["tabs"]) found += t["url"] == "http://127.0.0.1:9/a" || t["url"] == "http://127.0.0.1:9/b";
    return found == 2;
  }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
