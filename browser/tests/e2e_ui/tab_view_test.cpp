// The active page's zoom, a page's own fullscreen, the tab menu and the
// site's icon in the tab, used as a person uses them: keys and clicks
// through the X server.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/engine_files.hpp"
#include "support/red_square_png.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class UiTabView : public UiSession {
 protected:
  // A script's value in the active tab's page.
  static json page(testing::LumraProcess& p, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"source", source}});
    return answer.contains("result") ? answer["result"] : json();
  }
  static bool wait_page(testing::LumraProcess& p, const std::string& condition) {
    for (int i = 0; i < 600; ++i) {
      if (page(p, "!!(" + condition + ")") == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the page never showed: " << condition;
    return false;
  }
  static bool zoom_is(const json& s, double want) {
    const json& z = s["view_model"]["zoom"];
    return z.is_number() && std::abs(z.get<double>() - want) < 1e-6;
  }
};

TEST_F(UiTabView, ZoomStaysWithItsTabThePageFillsTheScreenAndTheTabMenuOpens) {
  LocalSite site;
  site.page("movie", "Кино",
            "<div id=\"stage\" style=\"height:90vh;background:#234\">Нажмите, чтобы смотреть на весь экран</div>"
            "<script>document.getElementById('stage').addEventListener('click',function(){"
            "document.documentElement.requestFullscreen();});</script>");
  auto p = start({site.url("movie")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Кино"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("address"))));
  const int width = page(*p, "window.innerWidth").get<int>();
  const int height = page(*p, "window.innerHeight").get<int>();
  // The UI page's view always spans the whole client area.
  const int client = ui(*p, "window.innerHeight").get<int>();
  ASSERT_GT(client, height) << "the page lies below the bars";

  // (a) Ctrl+plus with the focus in the bars, then the menu's button.
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "equal"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return zoom_is(s, 1.1); }));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown("button[title=\"Увеличить\"]")));
  press(*p, "button[title=\"Увеличить\"]");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return zoom_is(s, 1.2); }));
  EXPECT_TRUE(wait_page(*p, "Math.abs(window.innerWidth*1.2-" + std::to_string(width) + ")<3"))
      << "the page is drawn larger";
  press(*p, testid("menu"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));

  // A second tab has its own zoom; back on the first, its zoom is still there.
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return zoom_is(s, 1.0); }));
  press(*p, "[data-testid=tab]");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 0 && zoom_is(s, 1.2); }));
  EXPECT_TRUE(wait_page(*p, "Math.abs(window.innerWidth*1.2-" + std::to_string(width) + ")<3"));

  // Ctrl+0 in the bars gives the page its own size back.
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "0"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return zoom_is(s, 1.0); }));
  ASSERT_TRUE(wait_page(*p, "window.innerWidth===" + std::to_string(width)));

  // (b) The page asks for fullscreen on a click: the bars go, the page
  // covers the screen; Escape brings the bars back.
  ASSERT_TRUE(click_at(width / 2.0, 400));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["videoFullscreen"] == true; }));
  // Without a window manager the window keeps its size; with one it takes
  // the screen. Either way the page covers all of it.
  EXPECT_TRUE(wait_page(*p, "document.fullscreenElement!==null&&(window.innerHeight===" + std::to_string(client) +
                                "||window.innerHeight===screen.height)"));
  key("Escape");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["videoFullscreen"] == false; }));
  EXPECT_TRUE(wait_page(*p, "document.fullscreenElement===null&&window.innerHeight===" + std::to_string(height)));
  EXPECT_TRUE(wait_ui(*p, shown(testid("new-tab"))));

  // (c) A right click on a tab in the strip opens that tab's menu.
  press(*p, "[data-testid=tab]", 3);
  const json first = state(*p)["view_model"]["tabs"][0]["id"];
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["view_model"]["tabMenu"] == first; }));
  EXPECT_TRUE(wait_ui(*p, shown("div.menu[role=menu] .menu-item")));
  key("Escape");
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["tabMenu"].is_null(); }));
  finish(*p);
}

// The first tab of the strip shows the red square as its icon: the picture
// the user sees, read back from the strip's own image.
constexpr const char* kTabShowsRedIcon =
    "(function(){var i=document.querySelector('[data-testid=tab] img.fav');"
    "if(!i||!i.complete||!i.naturalWidth||i.getBoundingClientRect().width<4)return false;"
    "var c=document.createElement('canvas');c.width=c.height=32;var g=c.getContext('2d');"
    "g.drawImage(i,0,0,32,32);var d=g.getImageData(16,16,1,1).data;"
    "return d[0]>200&&d[1]<60&&d[2]<60&&d[3]>200;})()";

// A page names its icon on another host, which lets no other site read it
// (no CORS header): the tab still shows it, as the engine loads it on the
// tab's route. A guest session keeps it in memory only; a profile keeps it
// in its own folder.
TEST_F(UiTabView, AnIconFromAnotherHostShowsInTheTabAndOnlyAProfileKeepsIt) {
  LocalSite icons("127.0.0.2");
  icons.file("i.png", testing::kRedSquarePng, "image/png");
  LocalSite site;
  site.document("home", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Домашняя</title>"
                        "<link rel=\"icon\" href=\"" + icons.url("i.png") + "\"></head><body>Привет!</body></html>");
  testing::TempDir temp;
  start_env["TMPDIR"] = temp.path().string();

  for (const bool guest : {true, false}) {
    SCOPED_TRACE(guest ? "guest" : "profile");
    auto p = start(guest ? std::vector<std::string>{"--guest"} : std::vector<std::string>{});
    open_typed(*p, site.url("home"), "Домашняя");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(wait_ui(*p, kTabShowsRedIcon))
        << ui(*p, "(document.querySelector('[data-testid=tab]')||{}).innerHTML");
    if (guest) {
      EXPECT_EQ(testing::icon_databases(temp.path()), std::vector<std::filesystem::path>{}) << "a guest's icon on disk";
      EXPECT_EQ(testing::icon_databases(data()), std::vector<std::filesystem::path>{});
    } else {
      // The engine writes its database on its own time.
      for (int i = 0; i < 600 && testing::icon_databases(data()).empty(); ++i) std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(testing::icon_databases(data()).empty()) << "the profile keeps no icon";
    }
    finish(*p);
  }
  const std::vector<std::string> asked = icons.requested();
  EXPECT_NE(std::ranges::find(asked, "/i.png"), asked.end());
}

}  // namespace
}  // namespace lumra::e2e
