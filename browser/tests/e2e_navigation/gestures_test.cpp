// Right-button gestures in a page, made by a real hand through the X
// server: a drag past the dead zone goes back, forward, to the top or the
// bottom, and the page never sees its press; a right click, or a drag
// inside the dead zone, still opens the context menu.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// A page taller than the window that notes every press and menu event it
// gets, for the test to read.
constexpr const char* kTallPage =
    "<div style=\"height:5000px\">Длинная страница.</div><script>window.seen=[];"
    "addEventListener('mousedown',function(e){seen.push('down'+e.button);},true);"
    "addEventListener('contextmenu',function(){seen.push('menu');},true);</script>";

class Gestures : public UiSession {
 protected:
  // The active tab and the address bar both name `url`, loaded.
  bool shows(testing::LumraProcess& p, const std::string& url) {
    return eventually(p, [&](const json& s) {
      return active_tab(s)["url"] == url && s["view_model"]["url"] == url && !active_tab(s)["loading"];
    });
  }
  // The middle of the active tab's page, in client coordinates.
  static std::pair<double, double> page_middle(testing::LumraProcess& p) {
    const json b = active_tab(state(p))["bounds"];
    return {b["x"].get<double>() + b["w"].get<double>() / 2, b["y"].get<double>() + b["h"].get<double>() / 2};
  }
  // A right-button drag through the page's middle by (dx, dy).
  bool right_drag(testing::LumraProcess& p, double dx, double dy) {
    const auto [x, y] = page_middle(p);
    return x_server().drag(x - dx / 2, y - dy / 2, x + dx / 2, y + dy / 2, 8, 3);
  }
  bool wait_x(const std::function<bool()>& holds, const char* what) {
    for (int i = 0; i < 600; ++i) {
      if (holds()) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the screen never showed: " << what;
    return false;
  }
  void serve(LocalSite& site) {
    site.page("a", "Страница a", "<p>Первая.</p>");
    site.page("b", "Страница b", kTallPage);
  }
};

// The engine's own menu (the default look): it opens as a pop-up window.
TEST_F(Gestures, EachDragDoesItsGestureAndARightClickStillOpensTheMenu) {
  LocalSite site;
  serve(site);
  auto p = start({site.url("a")});
  ASSERT_TRUE(shows(*p, site.url("a")));
  open_typed(*p, site.url("b"), "Страница b");
  ASSERT_TRUE(shows(*p, site.url("b")));
  ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'&&Array.isArray(window.seen)"));

  ASSERT_TRUE(right_drag(*p, 0, 120));
  EXPECT_TRUE(wait_tab(*p, "scrollY>0&&scrollY+innerHeight>=document.documentElement.scrollHeight-2"))
      << "a drag downwards goes to the bottom";
  ASSERT_TRUE(right_drag(*p, 0, -120));
  EXPECT_TRUE(wait_tab(*p, "scrollY===0")) << "a drag upwards goes to the top";
  // Neither gesture was a click for the page, nor opened a menu.
  EXPECT_EQ(tab(*p, "JSON.stringify(window.seen)"), "[]");
  EXPECT_FALSE(x_server().menu_shown());

  ASSERT_TRUE(right_drag(*p, -120, 0));
  ASSERT_TRUE(shows(*p, site.url("a"))) << "a drag to the left goes back";
  ASSERT_TRUE(right_drag(*p, 120, 0));
  ASSERT_TRUE(shows(*p, site.url("b"))) << "a drag to the right goes forward";
  EXPECT_FALSE(x_server().menu_shown());

  // A click, and a drag that stays inside the dead zone, reach the page as
  // a right click: the page sees it and the menu opens; nothing moves.
  for (const double dx : {0.0, 24.0}) {
    SCOPED_TRACE(dx);
    ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'&&Array.isArray(window.seen)"));
    ASSERT_TRUE(tab(*p, "window.seen=[],scrollTo(0,0),true") == true);
    if (dx == 0) {
      const auto [x, y] = page_middle(*p);
      ASSERT_TRUE(x_server().click(x, y, 3));
    } else {
      ASSERT_TRUE(right_drag(*p, dx, 0));
    }
    ASSERT_TRUE(wait_x([&] { return x_server().menu_shown(); }, "the page's context menu"));
    EXPECT_TRUE(wait_tab(*p, "window.seen.indexOf('down2')>=0&&window.seen.indexOf('menu')>=0"))
        << tab(*p, "JSON.stringify(window.seen)").dump();
    key("Escape");
    ASSERT_TRUE(wait_x([&] { return !x_server().menu_shown(); }, "the menu closed"));
    EXPECT_EQ(active_tab(state(*p))["url"], site.url("b"));
    EXPECT_EQ(tab(*p, "scrollY"), 0);
  }
  finish(*p);
}

// The browser's own menu opens for a right click and stays shut for a
// gesture. (A click within 700 ms of a gesture opens none: it comes first.)
TEST_F(Gestures, TheBrowsersOwnMenuOpensForAClickAndStaysShutForAGesture) {
  LocalSite site;
  serve(site);
  prepare_settings({{"ui_style", "firefox"}});
  auto p = start({site.url("a")});
  ASSERT_TRUE(shows(*p, site.url("a")));
  open_typed(*p, site.url("b"), "Страница b");
  ASSERT_TRUE(shows(*p, site.url("b")));
  ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'"));
  const std::string menu_open = "[].some.call(document.querySelectorAll('.menu-item'),function(e){"
                                "return e.getBoundingClientRect().width>0;})";

  const auto [x, y] = page_middle(*p);
  ASSERT_TRUE(x_server().click(x, y, 3));
  ASSERT_TRUE(wait_ui(*p, menu_open));
  // A page with a past: the menu offers Back.
  EXPECT_TRUE(wait_ui(*p, "[].some.call(document.querySelectorAll('.menu-item'),function(e){"
                          "return e.textContent.trim().indexOf('Назад')===0&&!e.disabled;})"));
  key("Escape");
  ASSERT_TRUE(wait_ui(*p, "!(" + menu_open + ")"));
  EXPECT_EQ(active_tab(state(*p))["url"], site.url("b"));

  ASSERT_TRUE(right_drag(*p, -120, 0));
  ASSERT_TRUE(shows(*p, site.url("a")));
  EXPECT_EQ(ui(*p, "!!(" + menu_open + ")"), false);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
