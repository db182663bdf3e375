// Where the keyboard goes as tabs come and go, driven by real keys and
// clicks: the page shown has it after a start with an address or a
// restored session, after a switch, and after Ctrl+W closes the tab that
// had it; and a click or keys right after Ctrl+T go to the new tab.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// Every key and mouse press the page gets, for the test to read.
constexpr const char* kRecorder =
    "<p>Страница для клавиш.</p><script>window.keys='';window.presses=0;"
    "addEventListener('keydown',function(e){if(e.key.length===1)window.keys+=e.key;});"
    "addEventListener('mousedown',function(){window.presses++;});</script>";

// A page that reports every key and press it gets to its server, and keeps
// them in a list of its own as well. A lone modifier is left out: the Ctrl
// of Ctrl+T goes down while this page is still the one shown.
constexpr const char* kReporter =
    "<p id=\"pad\" style=\"height:300px\">Страница, которая всё записывает.</p><script>window.got=[];"
    "['keydown','mousedown','click'].forEach(function(t){addEventListener(t,function(e){"
    "if(/^(Control|Shift|Alt|Meta)$/.test(e.key||''))return;"
    "window.got.push(t+(e.key?':'+e.key:''));fetch('/hit?'+t).catch(function(){});},true);});</script>";

class Keyboard : public UiSession {
 protected:
  static std::string title(int n) { return "Страница " + std::to_string(n); }
  void serve_pages(LocalSite& site, int count) {
    for (int n = 1; n <= count; ++n) site.page("p" + std::to_string(n), title(n), kRecorder);
  }
  // The titles of the strip's tabs, in order.
  static std::vector<std::string> titles(const json& s) {
    std::vector<std::string> out;
    for (const json& t : s["tabs"]) out.push_back(t["title"].get<std::string>());
    return out;
  }
  // A script's value in the page of the tab at `index`.
  static json in_tab(testing::LumraProcess& p, std::size_t index, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"index", index}, {"source", source}});
    return answer.contains("result") ? answer["result"] : json();
  }
  // What a tab's page recorded (index into the strip).
  static json recorded(testing::LumraProcess& p, std::size_t index) {
    return in_tab(p, index, "[window.keys, window.presses]");
  }
};

TEST_F(Keyboard, ThePageShownHasTheKeyboardAfterStartSwitchesAndCtrlW) {
  LocalSite site;
  serve_pages(site, 4);
  auto p = start({site.url("p1")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active_tab(s)["title"] == title(1) && !active_tab(s)["loading"]; }));
  // Started with an address: the page takes what the user types.
  keys("ab");
  EXPECT_TRUE(wait_tab(*p, "window.keys==='ab'")) << recorded(*p, 0).dump();

  for (int n = 2; n <= 4; ++n) {
    ASSERT_TRUE(press(*p, testid("new-tab")));
    ASSERT_TRUE(eventually(*p, [n](const json& s) { return s["tabs"].size() == static_cast<std::size_t>(n); }));
    open_typed(*p, site.url("p" + std::to_string(n)), title(n));
  }
  // Ctrl+2 from the address bar: the second page takes the keyboard.
  chord({"Control_L", "2"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 1; }));
  keys("c");
  ASSERT_TRUE(wait_tab(*p, "window.keys==='c'")) << recorded(*p, 1).dump();

  // Ctrl+W twice: the neighbour that takes the closed tab's place takes
  // its keyboard too, so the second press closes it as well.
  chord({"Control_L", "w"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 3; }));
  chord({"Control_L", "w"});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return titles(s) == std::vector<std::string>{title(1), title(4)} && s["active"] == 1;
  }));
  keys("z");
  EXPECT_TRUE(wait_tab(*p, "window.keys==='z'")) << recorded(*p, 1).dump();
  finish(*p);

  // The restored session's page has the keyboard as well.
  auto again = start();
  ASSERT_TRUE(eventually(*again, [](const json& s) {
    return s["tabs"].size() == 2 && active_tab(s)["title"] == title(4) && !active_tab(s)["loading"];
  }));
  keys("r");
  EXPECT_TRUE(wait_tab(*again, "window.keys==='r'")) << recorded(*again, 1).dump();
  finish(*again);
}

// Ctrl+T pressed in a page, then at once keys, or a click on the new-tab
// page's search box and keys: all of it goes to the new tab, and the page
// left behind gets nothing (it reports to its server whatever reaches it).
// With the placeholder the page left goes at once; without it, it stays
// behind the new one for a moment.
class CtrlT : public Keyboard, public ::testing::WithParamInterface<bool> {};

TEST_P(CtrlT, AClickAndKeysRightAfterItGoToTheNewTab) {
  LocalSite site;
  site.page("old", "Прежняя", kReporter);
  prepare_settings({{"search_engine", "own"}, {"minimize_placeholder", GetParam()}});
  std::string base = site.url("");
  base.pop_back();
  auto p = start({"--search-base", base});
  // Where a new tab's search box is, as the user has seen it before.
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('q')!==null&&document.getElementById('q').getBoundingClientRect().width>0"));
  const json box = tab(*p, "(function(){var r=document.getElementById('q').getBoundingClientRect();"
                           "return [r.left+r.width/2,r.top+r.height/2];})()");
  const json page_at = active_tab(state(*p))["bounds"];
  const double box_x = page_at["x"].get<double>() + box[0].get<double>();
  const double box_y = page_at["y"].get<double>() + box[1].get<double>();
  open_typed(*p, site.url("old"), "Прежняя");

  const auto reported = [&site](const std::string& what) {
    const auto all = site.requested();
    return std::count(all.begin(), all.end(), "/hit?" + what);
  };
  // Reports of keys and presses (the test's own end marks left out).
  const auto hits = [&site] {
    const auto all = site.requested();
    return std::count_if(all.begin(), all.end(),
                         [](const std::string& t) { return t.starts_with("/hit?") && t != "/hit?end"; });
  };

  struct Case {
    const char* name;
    bool click;  // a click on the new tab's search box before the keys
    std::string words;
    std::string shown;  // what the new tab then shows
  };
  for (const Case& c : {Case{"keys", false, "quick words", "lumra://search?q=quick+words"},
                        Case{"click", true, "clicked words", "lumra://search?q=clicked+words"}}) {
    SCOPED_TRACE(c.name);
    // The reporting page is shown and has the keyboard from a click.
    if (state(*p)["active"] != 0) {
      ASSERT_TRUE(press(*p, testid("tab")));
      ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 0; }));
    }
    const auto clicks = reported("click");
    ASSERT_TRUE(press_in_tab(*p, "#pad"));
    ASSERT_TRUE(wait_tab(*p, "document.hasFocus()&&window.got.indexOf('click')>=0"));
    for (int i = 0; i < 600 && reported("click") == clicks; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_GT(reported("click"), clicks) << "the page reports to its server";
    const json got_before = in_tab(*p, 0, "window.got.length");
    const auto hits_before = hits();
    const std::size_t tabs_before = state(*p)["tabs"].size();

    chord({"Control_L", "t"});
    if (c.click) {
      ASSERT_TRUE(click_at(box_x, box_y));
      ASSERT_TRUE(eventually(*p, [&](const json& s) {
        return s["tabs"].size() == tabs_before + 1 && s["active"] == tabs_before;
      }));
      // The click gave the new tab's page the keyboard, and its box has it.
      ASSERT_TRUE(wait_tab(*p, "document.hasFocus()&&document.activeElement===document.getElementById('q')"))
          << "the click reached neither tab: the page left got " << in_tab(*p, 0, "JSON.stringify(window.got)").dump()
          << ", the new page has " << tab(*p, "JSON.stringify([document.hasFocus(),document.activeElement.tagName])").dump()
          << ", the bars have " << ui(*p, "JSON.stringify([document.hasFocus(),document.activeElement.tagName])").dump();
      keys(c.words);
      ASSERT_TRUE(wait_tab(*p, "document.getElementById('q').value===" + json(c.words).dump()));
    } else {
      keys(c.words);
    }
    key("Return");
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      return s["tabs"].size() == tabs_before + 1 && s["active"] == tabs_before && active_tab(s)["url"] == c.shown;
    }));
    EXPECT_EQ(state(*p)["tabs"][0]["url"], site.url("old"));

    // Whatever reached the page left behind is in its list by now; its
    // reports reached the server before this last one.
    EXPECT_EQ(in_tab(*p, 0, "window.got.length"), got_before) << in_tab(*p, 0, "JSON.stringify(window.got)").dump();
    const auto ends = reported("end");
    ASSERT_EQ(in_tab(*p, 0, "fetch('/hit?end').catch(function(){}),true"), true);
    for (int i = 0; i < 600 && reported("end") == ends; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hits(), hits_before) << "the page left behind reported input";
  }
  finish(*p);
}

INSTANTIATE_TEST_SUITE_P(Placeholder, CtrlT, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace lumra::e2e
