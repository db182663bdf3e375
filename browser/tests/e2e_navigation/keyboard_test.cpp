// Where the keyboard goes as tabs come and go, driven by real keys and
// clicks: the page shown has it after a start with an address or a
// restored session, after a switch, and after Ctrl+W closes the tab that
// had it.
#include <string>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

// Every key and mouse press the page gets, for the test to read.
constexpr const char* kRecorder =
    "<p>Страница для клавиш.</p><script>window.keys='';window.presses=0;"
    "addEventListener('keydown',function(e){if(e.key.length===1)window.keys+=e.key;});"
    "addEventListener('mousedown',function(){window.presses++;});</script>";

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
  // What a tab's page recorded (index into the strip).
  static json recorded(testing::LumraProcess& p, std::size_t index) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"index", index},
                                {"source", "[window.keys, window.presses]"}});
    return answer.contains("result") ? answer["result"] : json();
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

}  // namespace
}  // namespace lumra::e2e
