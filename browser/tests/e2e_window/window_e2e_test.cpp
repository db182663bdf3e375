// The window as a user meets it on a 1280x800 screen without a window
// manager: one caption (the UI page's) whose buttons work, the browser's
// keys with the focus in a page or in the address bar, fullscreen, and the
// browser's own context menu on a right click.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "window_props.hpp"
#include "support/private_display.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;

class WindowE2e : public UiSession {
 protected:
  void SetUp() override {
    testing::PrivateDisplay::use("1280x800x24");
    UiSession::SetUp();
  }

  static const json& active_tab(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }

  // A point of the page of the active tab, in window coordinates.
  static std::pair<double, double> page_point(const json& s, double x, double y) {
    const json& b = active_tab(s)["bounds"];
    return {b["x"].get<double>() + x, b["y"].get<double>() + y};
  }

  static json in_tab(testing::LumraProcess& p, std::size_t index, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"index", index}, {"source", source}});
    return answer.contains("result") ? answer["result"] : json();
  }

  static bool wait_tab(testing::LumraProcess& p, std::size_t index, const std::string& condition) {
    for (int i = 0; i < 600; ++i) {
      if (in_tab(p, index, condition) == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The active tab's page has loaded and is placed (other tabs may wait
  // unloaded until they are chosen).
  static bool settled(const json& s) {
    if (s["tabs"].empty() || s["active"].get<std::size_t>() >= s["tabs"].size()) return false;
    const json t = active_tab(s);
    return t["loading"] == false && t["bounds"].is_object();
  }
};

TEST_F(WindowE2e, TheWindowFitsTheScreenWithOneCaptionWhoseMaximiseButtonWorks) {
  prepare_settings({{"restore_session", false}, {"anim", false}});  // a still new-tab page for the screenshot
  auto p = start();
  const json s = wait_state(*p, [](const json& s) { return s["client"]["w"].get<double>() > 0; });
  EXPECT_LE(s["client"]["w"].get<double>(), kScreenW);
  EXPECT_LE(s["client"]["h"].get<double>(), kScreenH);
  const auto decorations = asked_decorations();
  ASSERT_TRUE(decorations.has_value()) << "the window asks for no system caption";
  EXPECT_EQ(*decorations, 0);
  const std::string close_right =
      "(function(){var e=document.querySelector('button.winbtn.close');"
      "return e&&e.getBoundingClientRect().right>0&&e.getBoundingClientRect().right<=innerWidth;})()";
  EXPECT_TRUE(wait_ui(*p, close_right)) << "the caption's buttons are on screen";
  std::filesystem::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*p, std::filesystem::path(LUMRA_SHOTS_DIR) / "window-one-caption.png"));

  const double w = s["client"]["w"].get<double>(), h = s["client"]["h"].get<double>();
  ASSERT_TRUE(press(*p, "button.winbtn.max"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["client"]["w"] == kScreenW && s["client"]["h"] == kScreenH; }));
  EXPECT_TRUE(wait_ui(*p, "window.__lumraState().maximized===true&&"
                          "document.querySelector('button.winbtn.max').title==='Восстановить'"));
  ASSERT_TRUE(press(*p, "button.winbtn.max"));
  EXPECT_TRUE(eventually(*p, [&](const json& s) { return s["client"]["w"] == w && s["client"]["h"] == h; }));
  EXPECT_TRUE(wait_ui(*p, "window.__lumraState().maximized===false"));
  finish(*p);
}

TEST_F(WindowE2e, F11InAPageTogglesFullscreen) {
  LocalSite site;
  site.page("a", "Страница А", "<p>Текст</p>");
  prepare_settings({{"restore_session", false}});
  auto p = start({site.url("a")});
  const json s = wait_state(*p, settled);
  const auto [x, y] = page_point(s, 200, 200);
  ASSERT_TRUE(click_at(x, y));
  ASSERT_TRUE(wait_tab(*p, 0, "document.hasFocus()"));
  key("F11");
  EXPECT_TRUE(eventually(*p, [](const json& s) {
    return s["status"] == "Полный экран · F11 — выйти" && s["client"]["w"] == kScreenW && s["client"]["h"] == kScreenH;
  }));
  EXPECT_TRUE(wait_ui(*p, "window.__lumraState().fullscreen===true"));
  const json full = wait_state(*p, settled);
  const auto [fx, fy] = page_point(full, 200, 300);
  ASSERT_TRUE(click_at(fx, fy));
  ASSERT_TRUE(wait_tab(*p, 0, "document.hasFocus()"));
  key("F11");
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Обычный режим окна"; }));
  EXPECT_TRUE(wait_ui(*p, "window.__lumraState().fullscreen===false"));
  finish(*p);
}

TEST_F(WindowE2e, TheBrowsersKeysWorkWithTheFocusInAPageAndInTheAddressBar) {
  LocalSite site;
  site.page("a", "Страница А", "<p>Текст А</p><input id=f>");
  site.page("b", "Страница Б", "<p>Текст Б</p>");
  prepare_settings({{"restore_session", false}});
  auto p = start({site.url("a"), site.url("b")});
  wait_state(*p, [](const json& s) { return s["tabs"].size() == 2 && settled(s); });
  const std::string field = "document.querySelector('[data-testid=address]')";

  struct Place {
    const char* name;
    std::function<void()> focus;
  };
  const Place places[] = {
      {"page", [&] {
         const json s = wait_state(*p, settled);
         const auto [x, y] = page_point(s, 300, 300);
         ASSERT_TRUE(click_at(x, y));
         ASSERT_TRUE(wait_tab(*p, s["active"].get<std::size_t>(), "document.hasFocus()"));
       }},
      {"address bar", [&] {
         ASSERT_TRUE(press(*p, testid("address")));
         ASSERT_TRUE(wait_ui(*p, "document.activeElement===" + field));
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    // The pages stand first in the strip; the page place needs one active.
    ASSERT_EQ(ask(*p, {{"op", "command"}, {"text", R"({"cmd":"key","combo":"ctrl+1"})"}})["ok"], true);
    wait_state(*p, [](const json& s) { return s["active"] == 0; });

    place.focus();
    chord({"Control_L", "Tab"});
    EXPECT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 1; })) << "ctrl+tab";

    place.focus();
    chord({"Control_L", "l"});
    EXPECT_TRUE(wait_ui(*p, "document.hasFocus()&&document.activeElement===" + field)) << "ctrl+l";
    key("Escape");

    const std::size_t before = state(*p)["tabs"].size();
    place.focus();
    chord({"Control_L", "t"});
    EXPECT_TRUE(eventually(*p, [&](const json& s) {
      return s["tabs"].size() == before + 1 && s["active"] == before;
    })) << "ctrl+t";

    ASSERT_EQ(ask(*p, {{"op", "command"}, {"text", R"({"cmd":"key","combo":"ctrl+2"})"}})["ok"], true);
    wait_state(*p, [](const json& s) { return s["active"] == 1; });
    const json closing = state(*p)["tabs"][1]["view_id"];
    place.focus();
    chord({"Control_L", "w"});
    EXPECT_TRUE(eventually(*p, [&](const json& s) {
      if (s["tabs"].size() != before) return false;
      for (const json& t : s["tabs"])
        if (t["view_id"] == closing) return false;
      return true;
    })) << "ctrl+w";
  }
  finish(*p);
}

// A user who knows the address types it the moment after Ctrl+L or Ctrl+T,
// without waiting to see the field focused: every letter must land in the
// field, none in the page they came from.
TEST_F(WindowE2e, AnAddressTypedRightAfterCtrlLOrCtrlTInAPageArrivesWhole) {
  LocalSite site;
  // The pages (one origin) keep every letter they get, so a stray one is
  // seen where it went after the tab moved on; their text field would take
  // the letters as well.
  const std::string keeper = "<input id=f style=\"position:absolute;left:20px;top:20px;width:300px;height:60px\">"
                             "<p style=\"margin-top:120px\">Текст</p><script>addEventListener('keydown',function(e){"
                             "if(e.key.length===1&&!e.ctrlKey)localStorage.got=(localStorage.got||'')+e.key;},true);"
                             "</script>";
  site.page("start", "Начало", keeper);
  for (const char* name : {"l1", "l2", "l3", "t1", "t2", "t3"}) site.page(name, std::string("Цель ") + name, keeper);
  // A mangled address becomes a search: the browser's own, asked of this
  // site, so nothing leaves the machine.
  prepare_settings({{"restore_session", false}, {"search_engine", "own"}});
  std::string base = site.url("");
  base.pop_back();
  auto p = start({"--search-base", base, site.url("start")});
  wait_state(*p, settled);

  struct Case {
    const char* combo;
    const char* target;
    bool in_field;  // the page's text field has the focus, not its body
  };
  const Case cases[] = {{"l", "l1", false}, {"t", "t1", false}, {"l", "l2", true},
                        {"t", "t2", true},  {"l", "l3", false}, {"t", "t3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ctrl+") + c.combo + " then " + site.url(c.target) + (c.in_field ? " from a field" : ""));
    // The first tab's page holds the focus, clicked into as a user does.
    ASSERT_EQ(ask(*p, {{"op", "command"}, {"text", R"({"cmd":"key","combo":"ctrl+1"})"}})["ok"], true);
    const json s = wait_state(*p, [](const json& s) { return s["active"] == 0 && settled(s); });
    ASSERT_TRUE(wait_tab(*p, 0, "document.readyState==='complete'"));
    const auto [x, y] = c.in_field ? page_point(s, 100, 50) : page_point(s, 600, 400);
    ASSERT_TRUE(click_at(x, y));
    ASSERT_TRUE(wait_tab(*p, 0, std::string("document.hasFocus()&&document.activeElement") +
                                    (c.in_field ? "===document.getElementById('f')" : "===document.body")));
    const std::size_t tabs = s["tabs"].size();
    const bool new_tab = c.combo[0] == 't';

    ASSERT_EQ(in_tab(*p, 0, "localStorage.got='';true"), true);
    chord({"Control_L", c.combo});
    keys(site.url(c.target));
    key("Return");

    const std::string target = site.url(c.target);
    const bool arrived = eventually(*p, [&](const json& s) {
      return s["tabs"].size() == (new_tab ? tabs + 1 : tabs) && (new_tab || s["active"] == 0) &&
             active_tab(s)["url"] == target;
    });
    EXPECT_TRUE(arrived) << "the active tab shows " << active_tab(state(*p))["url"]
                         << "; the site's pages got " << in_tab(*p, 0, "localStorage.got||''").dump();
    if (!arrived) break;
  }
  finish(*p);
}

TEST_F(WindowE2e, ARightClickOnALinkOpensTheBrowsersMenuAndItsItemOpensTheLink) {
  LocalSite site;
  site.page("links", "Ссылки",
            "<p style=\"margin:40px\"><a id=\"l\" href=\"/target\" style=\"font-size:32px\">Цель</a></p>");
  site.page("target", "Цель", "<p>Пришли по ссылке</p>");
  prepare_settings({{"ui_style", "firefox"}, {"restore_session", false}});
  auto p = start({site.url("links")});
  const json s = wait_state(*p, settled);
  // The link is laid out where it will stay before the hand moves there.
  ASSERT_TRUE(wait_tab(*p, 0, "document.readyState==='complete'"));
  const json rect = in_tab(*p, 0,
                           "(function(){var r=document.getElementById('l').getBoundingClientRect();"
                           "return [r.left+r.width/2,r.top+r.height/2];})()");
  ASSERT_TRUE(rect.is_array()) << rect.dump();
  const auto [x, y] = page_point(s, rect[0].get<double>(), rect[1].get<double>());
  ASSERT_TRUE(x_server().click(x, y, 3));

  const std::string menu = "document.querySelector('.menu')";
  ASSERT_TRUE(wait_ui(*p, "!" + menu + ".hidden&&" + menu + ".textContent.includes('Открыть ссылку в новой вкладке')"))
      << ui(*p, menu + ".outerHTML").dump();
  // The menu stands where the pointer was, over the page.
  const json at = ui(*p, "(function(){var r=" + menu + ".getBoundingClientRect();return [r.left,r.top];})()");
  EXPECT_NEAR(at[0].get<double>(), x, 8);
  EXPECT_NEAR(at[1].get<double>(), y, 8);

  ASSERT_TRUE(press(*p, ".menu .menu-item:first-child"));
  EXPECT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 2 && s["active"] == 1 && s["tabs"][1]["url"] == site.url("target");
  }));
  EXPECT_TRUE(wait_ui(*p, menu + ".hidden"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
