// Keys, the page menu's search and the download strip, used as a person
// uses them: real keys and clicks through the X server, pages served on
// 127.0.0.1.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// Drives a running browser with real input and judges the outcome by polling the browser's state
// JSON or a script in the UI page or the tab. Each test sets up its site, settings and environment
// before start, because the process is launched with them, and waits for the pages to load before
// the first key or click. Elements without a handy selector are first tagged with a data-e2e
// attribute by script, then pressed through that tag. Each test closes with finish.
class PageInput : public UiSession {
 protected:
  // The guards come first because a polled state may have no active tab or an index past the list:
  // active 1 with one tab gives false, and the poll goes on.
  static bool titled(const json& s, const std::string& title) {
    const json& tabs = s["tabs"];
    return s["active"].is_number() && tabs.is_array() && s["active"].get<std::size_t>() < tabs.size() &&
           active_tab(s)["title"] == title;
  }

  // Marks the shown menu row of the UI page whose text begins with `label`.
  static bool mark_menu_row(testing::LumraProcess& p, const std::string& label) {
    // The width test skips rows that are in the document but not laid out. Dumping the label as
    // JSON turns it into a quoted script literal, so quotes in it can't break the script.
    return wait_ui(p, "(function(){var e=[].find.call(document.querySelectorAll('.menu-item'),function(e){"
                      "return e.textContent.trim().indexOf(" + json(label).dump() + ")===0&&"
                      "e.getBoundingClientRect().width>0;});if(!e)return false;e.setAttribute('data-e2e','row');"
                      "return true;})()");
  }
};

TEST_F(PageInput, CtrlShiftTabGoesToThePreviousTabFromTheBarsAndFromThePage) {
  LocalSite site;
  for (const char* name : {"one", "two", "three"}) site.page(name, name, std::string("<p>") + name + "</p>");
  auto p = start({site.url("one"), site.url("two"), site.url("three")});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 3 && s["tabs"][2]["title"] == "three" && s["tabs"][2]["loading"] == false;
  }));
  const auto active_is = [](std::size_t i) { return [i](const json& s) { return s["active"] == i; }; };
  // The length check holds the tagging back until the strip has drawn all three tabs.
  ASSERT_TRUE(wait_ui(*p, "(function(){var t=document.querySelectorAll('[data-testid=tab]');if(t.length!==3)return false;"
                          "t[2].setAttribute('data-e2e','third');return true;})()"));
  // Fixes the starting index at 2, so the chords below must give 1, 0 and then 2 again.
  ASSERT_TRUE(press(*p, "[data-e2e=third]"));
  ASSERT_TRUE(eventually(*p, active_is(2)));

  // The focus in the address field: the UI page has the key.
  press(*p, testid("address"));
  // Without this wait the chord could arrive before the focus moves and test the wrong route.
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "Shift_L", "Tab"});
  ASSERT_TRUE(eventually(*p, active_is(1)));
  chord({"Control_L", "Shift_L", "Tab"});
  ASSERT_TRUE(eventually(*p, active_is(0)));
  chord({"Control_L", "Shift_L", "Tab"});
  ASSERT_TRUE(eventually(*p, active_is(2))) << "the first wraps to the last";

  // The focus in the page: its script forwards the key.
  ASSERT_TRUE(press_in_tab(*p, "p"));
  ASSERT_TRUE(wait_tab(*p, "document.hasFocus()"));
  chord({"Control_L", "Shift_L", "Tab"});
  ASSERT_TRUE(eventually(*p, active_is(1)));
  finish(*p);
}

TEST_F(PageInput, ThePageMenuSearchesTheSelectedWords) {
  LocalSite site;
  site.page("words", "Слова", "<p id=\"w\" style=\"font-size:40px\">lampwright</p>");
  site.page("search", "Результаты", "<p>Ничего.</p>");  // the stand-in engine's answer page
  prepare_settings({{"ui_style", "firefox"}, {"search_engine", "own"}});
  std::string base = site.url("");
  base.pop_back();
  auto p = start({"--search-base", base, site.url("words")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return titled(s, "Слова") && s["ui_ready"] == true; }));

  // The word selected with the mouse, then the page menu on it.
  const std::string rect = "(function(){var r=document.getElementById('w').firstChild;var g=document.createRange();"
                           "g.selectNodeContents(r);var b=g.getBoundingClientRect();return [b.left,b.top,b.width,b.height];})()";
  // Element 2 of the rectangle is its width; above zero means the word is laid out and can be
  // measured.
  ASSERT_TRUE(wait_tab(*p, rect + "[2]>0"));
  const json r = tab(*p, rect);
  const json b = active_tab(state(*p))["bounds"];
  // Page coordinates are shifted by the tab's bounds. With bounds (0, 80) and a word at [8, 20,
  // 200, 46], the drag runs from x 6 to 210 at y 123, two pixels past the word on both sides.
  const double x0 = b["x"].get<double>() + r[0].get<double>() - 2, y = b["y"].get<double>() + r[1].get<double>() + r[3].get<double>() / 2;
  ASSERT_TRUE(x_server().drag(x0, y, x0 + r[2].get<double>() + 4, y));
  ASSERT_TRUE(wait_tab(*p, "String(window.getSelection()).trim()==='lampwright'"));
  // Button 3 near the word's middle, so the menu opens on the selection.
  ASSERT_TRUE(x_server().click(x0 + r[2].get<double>() / 2, y, 3));
  ASSERT_TRUE(mark_menu_row(*p, "Искать «lampwright» в LUMRA"));
  ASSERT_TRUE(press(*p, "[data-e2e=row]"));

  // Two tabs prove that the search opened beside the page, not in its place.
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 2 && active_tab(s)["url"] == "lumra://search?q=lampwright";
  }));
  finish(*p);
}

TEST_F(PageInput, TheDownloadStripShowsAFinishedDownloadWithoutStrayText) {
  LocalSite site;
  site.document("notes.txt", "plain notes");
  site.page("files", "Файлы", "<a id=\"get\" href=\"/notes.txt\" download=\"notes.txt\">Скачать заметки</a>");
  prepare_settings({{"download_style", "bubble"}});
  // The user's Downloads folder is the test's own.
  const std::filesystem::path home = data().parent_path() / "home";
  std::filesystem::create_directories(home / ".config");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // browser starts.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  start_env["HOME"] = home.string();
  auto p = start({site.url("files")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return titled(s, "Файлы") && s["ui_ready"] == true; }));
  ASSERT_TRUE(press_in_tab(*p, "#get"));
  const std::string strip = "document.querySelector('.dl-bubble')";
  // Waits for completion as well as the name, so the text checked below belongs to a finished
  // download.
  ASSERT_TRUE(wait_ui(*p, "!" + strip + ".hidden&&" + strip + ".textContent.indexOf('notes.txt')>=0&&"
                          "(LumraUi.app.state.downloads||[]).some(function(d){return d.state==='completed';})"));
  ASSERT_TRUE(wait_ui(*p, strip + ".querySelector('.row-sub').textContent.length>0"));
  // indexOf gives -1 when the word is absent; an empty field joined into the text would show up as
  // "null".
  EXPECT_EQ(ui(*p, strip + ".textContent.indexOf('null')"), -1) << ui(*p, strip + ".textContent");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
