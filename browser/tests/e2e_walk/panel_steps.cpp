/*
 * Drives the browser's side panels with clicks and key chords, checking each step against two
 * sources: the program's state as JSON and scripts evaluated in the UI page. A call to open_panel
 * picks a route by name, from a table or by searching for a title, and the routes are built from
 * the menu, key and click helpers. Nearly every click ends in press_shown, which holds it back
 * until the element has settled. Elements that no fixed selector names are passed from finder to
 * click through a data-walk attribute in the page.
 */
#include "panel_steps.hpp"

#include <map>
#include <thread>

namespace lumra::e2e {

using namespace std::chrono_literals;

// The result carries its own quotes and escapes, so callers splice it into a script bare: a"b
// becomes "a\"b".
std::string js_text(const std::string& text) { return json(text).dump(); }

bool PanelSteps::poll(testing::LumraProcess& p, const std::function<bool(const json&)>& holds, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The deadline is tested before each read, so a limit of zero returns false without looking at
  // the state.
  while (std::chrono::steady_clock::now() < end) {
    if (holds(state(p))) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::function<bool(const json&)> PanelSteps::panel_is(const std::string& name) {
  // The name is captured by value because the predicate outlives the argument. An empty name
  // stands for no panel, which the state shows as null.
  return [name](const json& s) { return name.empty() ? s["open_panel"].is_null() : s["open_panel"] == name; };
}

void PanelSteps::close_panel(testing::LumraProcess& p) {
  ui(p, "LumraUi.app.send({cmd:'panel',name:''});true");
  // The program's state has to change first, then the page's own copy; a next step taken between
  // the two could still meet the old panel.
  ASSERT_TRUE(eventually(p, panel_is("")));
  ASSERT_TRUE(wait_ui(p, "!LumraUi.app.local.panel"));
}

void PanelSteps::open_menu(testing::LumraProcess& p) {
  press_shown(p, testid("menu"));
  ASSERT_TRUE(eventually(p, panel_is("menu")));
  ASSERT_TRUE(wait_ui(p, shown("[data-panel=menu]")));
}

bool PanelSteps::mark(testing::LumraProcess& p, const std::string& finder) {
  // Old marks are cleared before the finder runs, so [data-walk] matches one element at most. The
  // finder is the source text of a function, called here, and a null result gives false.
  return ui(p, "(function(){[].forEach.call(document.querySelectorAll('[data-walk]'),function(e){"
               "e.removeAttribute('data-walk');});var e=(" + finder + ")();if(!e)return false;"
               "e.setAttribute('data-walk','1');return true;})()") == true;
}

void PanelSteps::menu_row(testing::LumraProcess& p, const std::string& label) {
  open_menu(p);
  // The label needs only to begin the row's text, so a row with more text after it still matches;
  // the first such row in document order wins.
  ASSERT_TRUE(mark(p, "function(){return [].find.call(document.querySelectorAll('[data-panel=menu] .mi'),"
                      "function(e){return e.textContent.trim().indexOf(" + js_text(label) + ")===0;});}"))
      << "no menu row " << label;
  press_shown(p, "[data-walk]");
}

void PanelSteps::menu_testid(testing::LumraProcess& p, const std::string& id) {
  open_menu(p);
  press_shown(p, testid(id));
}

void PanelSteps::page_keys(testing::LumraProcess& p, const std::vector<std::string>& names) {
  // The click into the page reaches the program twice: as the focus move
  // and as the page's report of the press, which closes the bars' menus
  // and blurs what had the focus in the UI page. Keys pressed before that
  // report arrives would have their panel closed by it: the user's hand
  // is slower than this, the test waits for the report.
  ASSERT_EQ(ui(p, "(function(){var b=document.querySelector(" + js_text(testid("menu")) +
                      ");b.focus();return document.activeElement===b;})()"),
            true);
  const json s = state(p);
  const json& b = s["tabs"][s["active"].get<std::size_t>()]["bounds"];
  // The point lies 300 in from the tab's left and top edges: bounds at x 0, y 80 give a click at
  // 300, 380. The page area must be larger than that both ways.
  ASSERT_TRUE(click_at(b["x"].get<double>() + 300, b["y"].get<double>() + 300));
  ASSERT_TRUE(wait_tab(p, "document.hasFocus()"));
  // The menu button was focused above just for this: its losing the focus is the visible sign that
  // the press was reported.
  ASSERT_TRUE(wait_ui(p, "document.activeElement!==document.querySelector(" + js_text(testid("menu")) + ")"));
  chord(names);
}

void PanelSteps::bar_keys(testing::LumraProcess& p, const std::vector<std::string>& names) {
  press_shown(p, testid("address"));
  // Both halves are needed: activeElement keeps naming the field even while the document itself
  // lacks the focus.
  ASSERT_TRUE(wait_ui(p, "document.hasFocus()&&document.activeElement===document.querySelector(" +
                             js_text(testid("address")) + ")"));
  chord(names);
}

void PanelSteps::press_shown(testing::LumraProcess& p, const std::string& selector) {
  // Kept as an expression, not a stored element, so each script below looks the element up afresh
  // even if the page has redrawn it.
  const std::string find = "document.querySelector(" + js_text(selector) + ")";
  // Only what lies outside the window is scrolled: scrolling a list that
  // shows the element whole would move it under the layout's clip.
  ui(p, "(function(){var e=" + find + ";if(!e)return false;var r=e.getBoundingClientRect();"
        "if(r.top<0||r.bottom>innerHeight)e.scrollIntoView({block:'center',behavior:'instant'});return true;})()");
  ASSERT_TRUE(wait_ui(p, shown(selector))) << selector;
  const std::string rect = "(function(){var r=" + find + ".getBoundingClientRect();return [r.left,r.top];})()";
  json last = ui(p, rect);
  // Two equal positions 50 ms apart count as standing still. After 100 rounds, at least 5 s, the
  // steps go on regardless.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(50ms);
    json now = ui(p, rect);
    if (now == last) break;
    last = now;
  }
  // A notice may lie over it for a few seconds; the user waits it out.
  EXPECT_TRUE(wait_ui(p, "(function(){var e=" + find + ";var r=e.getBoundingClientRect();"
                         "var hit=document.elementFromPoint(r.left+r.width/2,r.top+r.height/2);"
                         "return !!hit&&(hit===e||e.contains(hit));})()"))
      << selector << " stays covered";
  press(p, selector);
}

bool PanelSteps::search_opener(testing::LumraProcess& p, const std::string& name) {
  // Titles, aria-labels and texts are compared by prefix with the panel's title. Panel headings
  // are skipped, since an open panel would match itself, and a name without a title yields null.
  const std::string finder =
      "function(){var t=(LumraUi.panels.kTitles||{})[" + js_text(name) + "];if(!t)return null;"
      "return [].find.call(document.querySelectorAll('button,[role=button],.mi'),function(e){"
      "if(e.closest('[hidden]')||e.closest('.panel-head'))return false;var r=e.getBoundingClientRect();"
      "if(!(r.width>0&&r.height>0))return false;"
      "return [e.getAttribute('title'),e.getAttribute('aria-label'),e.textContent].some(function(x){"
      "return x&&x.trim().indexOf(t)===0;});});}";
  // What is on show already is tried first, then the same search with the main menu open.
  for (bool in_menu : {false, true}) {
    if (in_menu) open_menu(p);
    if (mark(p, finder)) {
      press_shown(p, "[data-walk]");
      if (poll(p, panel_is(name), 10s)) return true;
    }
    // The click may have opened some other panel, and the second round leaves the menu open, so
    // both rounds end with nothing open.
    close_panel(p);
  }
  return false;
}

PanelSteps::Opened PanelSteps::open_panel(testing::LumraProcess& p, const std::string& name) {
  // Where a user opens each panel today.
  const std::map<std::string, std::function<void()>> openers = {
      {"menu", [&] { press_shown(p, testid("menu")); }},
      {"history", [&] { menu_row(p, "История"); }},
      {"bookmarks", [&] { menu_row(p, "Закладки"); }},
      {"downloads", [&] { menu_row(p, "Загрузки"); }},
      {"about", [&] { menu_row(p, "О LUMRA"); }},
      {"ai", [&] { menu_testid(p, "menu-ai"); }},
      {"spaces", [&] { menu_testid(p, "menu-spaces"); }},
      {"sets", [&] { menu_testid(p, "menu-sets"); }},
      {"import", [&] { menu_testid(p, "menu-import"); }},
      {"backup", [&] { menu_testid(p, "menu-backup"); }},
      {"vpn", [&] { menu_testid(p, "menu-vpn"); }},
      {"settings", [&] { menu_testid(p, "menu-settings"); }},
      {"music",
       [&] {
         menu_testid(p, "menu-vpn");
         // The button pressed next sits in the vpn panel, so that panel must be open first.
         ASSERT_TRUE(eventually(p, panel_is("vpn")));
         press_shown(p, testid("vpn-open-music"));
       }},
      {"warp",
       [&] {
         menu_testid(p, "menu-vpn");
         ASSERT_TRUE(eventually(p, panel_is("vpn")));
         press_shown(p, testid("vpn-open-warp"));
       }},
      {"shield", [&] { press_shown(p, ".shieldbtn"); }},
      {"extensions", [&] { menu_testid(p, "menu-extensions"); }},
      {"passwords", [&] { menu_testid(p, "menu-passwords"); }},
      {"translate", [&] { menu_testid(p, "menu-translate"); }},
      {"monitor",
       [&] {
         page_keys(p, {"Shift_L", "Escape"});
         ASSERT_TRUE(eventually(p, panel_is("tasks")));
         press_shown(p, testid("tm-open-monitor"));
       }},
      {"pwmenu", [&] { press_shown(p, testid("pw-key")); }},
      {"profile", [&] { page_keys(p, {"Control_L", "Shift_L", "m"}); }},
      {"tabs", [&] { page_keys(p, {"Control_L", "Shift_L", "a"}); }},
      {"tasks", [&] { page_keys(p, {"Shift_L", "Escape"}); }},
      // A key the pages keep for themselves: pressed with the focus in the bars.
      {"clean", [&] { bar_keys(p, {"Control_L", "Shift_L", "Delete"}); }},
      {"qr", [&] { menu_testid(p, "menu-qr"); }},
  };
  // Names missing from the table, such as "groups" or "adblock", go to search_opener.
  if (auto it = openers.find(name); it != openers.end()) {
    it->second();
    // A failed ASSERT returns only from the helper it stands in, so the opener's outcome is read
    // from the test's fatal flag. An earlier fatal failure in the same test counts too.
    if (::testing::Test::HasFatalFailure()) return Opened::failed;
    if (!eventually(p, panel_is(name))) {
      ADD_FAILURE() << name << " did not open from its opener";
      return Opened::failed;
    }
  } else if (!search_opener(p, name)) {
    return Opened::no_opener;
  }
  // The name goes into the attribute selector unquoted, so it must be a plain identifier.
  const bool shows = wait_ui(p, "LumraUi.app.local.panel&&LumraUi.app.local.panel.name===" + js_text(name)) &&
                     wait_ui(p, shown("[data-panel=" + name + "]"));
  return shows ? Opened::yes : Opened::failed;
}

}  // namespace lumra::e2e
