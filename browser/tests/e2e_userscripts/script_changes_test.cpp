// Userscript changes in the tab that is open: a script installed from its
// address on a local server by real clicks runs in the page it came from as
// soon as the user goes back, switched off it is gone after F5, and a script
// whose @require cannot arrive says so on its row.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"
#include "userscripts/meta.hpp"
#include "userscripts/values.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string header(const std::string& name, const std::string& extra) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace e2e\n// @version 1.0\n" + extra +
         "// ==/UserScript==\n";
}

// The row of the named script in the extensions panel, as a page expression.
std::string row_of(const std::string& name) {
  return "[...document.querySelectorAll('.us-row')].find(function(r){return "
         "r.querySelector('.row-title').textContent===" + json(name).dump() + ";})";
}

class ScriptChanges : public UiSession {
 protected:
  static json active(const json& s) { return active_tab(s); }

  // From the page the tab shows, through the install page, back to it.
  void install_from(testing::LumraProcess& p, const std::string& script_url, const std::string& back) {
    type_address(p, script_url);
    ASSERT_TRUE(eventually(p, [](const json& s) { return active(s)["url"] == "lumra://userscript"; }));
    ASSERT_TRUE(press_in_tab(p, "#go"));
    ASSERT_TRUE(eventually(p, [](const json& s) { return active(s)["url"] == "lumra://userscript-installed"; }));
    ASSERT_TRUE(wait_tab(p, "document.body.innerText.includes('Скрипт установлен')"));
    ASSERT_TRUE(press_in_tab(p, "#close"));
    ASSERT_TRUE(eventually(p, [&](const json& s) { return active(s)["url"] == back && !active(s)["loading"]; }));
  }
  // F5 pressed in the page, and the new document loaded.
  void reload_by_key(testing::LumraProcess& p) {
    tab(p, "window.usOld=1;0");
    ASSERT_TRUE(press_in_tab(p, "#text"));
    key("F5");
    ASSERT_TRUE(wait_tab(p, "window.usOld===undefined&&document.readyState==='complete'"));
  }
  void open_extensions(testing::LumraProcess& p) {
    ask(p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  }
};

TEST_F(ScriptChanges, AnInstalledScriptRunsInTheOpenTabAndSwitchedOffIsGoneAfterF5) {
  LocalSite site;
  site.document("search", "<!DOCTYPE html><html><head><title>Поиск</title></head><body>"
                          "<p id=\"text\" style=\"height:200px\">страница поиска</p></body></html>");
  const std::string page = site.url("search") + "?q=x";
  // The query takes part in the match on both sides: the page runs the
  // script, and the browser takes its stored value through the promise API.
  const std::string code =
      header("Метка поиска", "// @match " + site.url("search") + "*q=x*\n// @run-at document-start\n"
                             "// @grant GM.getValue\n// @grant GM.setValue\n") +
      "unsafeWindow.usRan = true;\n"
      "GM.getValue('seen', 'none').then(function (v) {\n"
      "  unsafeWindow.usSeen = v;\n"
      "  return GM.setValue('seen', location.search);\n"
      "});\n";
  site.document("mark.user.js", code);
  const std::string id = userscripts::parse_userscript_meta(code, "x.user.js", true).id;

  auto p = start();
  open_address(*p, page);
  EXPECT_EQ(tab(*p, "window.usRan===true"), false);
  install_from(*p, site.url("mark.user.js"), page);
  // Back on the site: the script ran there, no restart and no new tab.
  ASSERT_TRUE(wait_tab(*p, "window.usRan===true&&window.usSeen==='none'"));
  const auto dir = data() / "userscripts";
  for (int i = 0; i < 1200 && userscripts::load_gm_values(dir, id).value("seen", json()) != "?q=x"; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(userscripts::load_gm_values(dir, id).value("seen", json()), "?q=x");
  reload_by_key(*p);
  EXPECT_TRUE(wait_tab(*p, "window.usRan===true&&window.usSeen==='?q=x'"));

  // Switched off with a real click in the extensions panel.
  open_extensions(*p);
  ASSERT_TRUE(wait_ui(*p, "(function(){var r=" + row_of("Метка поиска") +
                              ";if(!r)return false;r.querySelector('.switch').setAttribute('data-testid','us-switch');"
                              "return true;})()"));
  press(*p, testid("us-switch"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Скрипт выключен."; }));
  open_extensions(*p);
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s.value("open_panel", json()).is_null(); }));
  reload_by_key(*p);
  EXPECT_EQ(tab(*p, "window.usRan===true"), false);
  EXPECT_EQ(tab(*p, "document.title"), "Поиск");
  finish(*p);
}

TEST_F(ScriptChanges, AScriptWhoseRequireCannotArriveSaysWhyItDoesNotRun) {
  LocalSite site;
  site.document("start", "<!DOCTYPE html><html><head><title>Старт</title></head><body>"
                         "<p id=\"text\">старт</p></body></html>");
  const std::string lib = "https://127.0.0.1:1/lib.js";  // nothing listens there
  site.document("needs.user.js", header("С библиотекой", "// @match " + site.url("start") + "\n// @require " + lib +
                                                            "\n// @run-at document-start\n") +
                                     "unsafeWindow.usRan = true;\n");
  auto p = start();
  open_address(*p, site.url("start"));
  install_from(*p, site.url("needs.user.js"), site.url("start"));
  open_extensions(*p);
  EXPECT_TRUE(wait_ui(*p, "(function(){var r=" + row_of("С библиотекой") +
                              ";var w=r&&r.querySelector('.us-warning');return !!w&&w.textContent===" +
                              json("Не загружен @require " + lib +
                                   ": скрипт не запускается, причина в журнале ошибок скрипта.")
                                  .dump() +
                              ";})()"))
      << ui(*p, "(document.querySelector('.us-list')||{}).textContent");
  open_extensions(*p);
  reload_by_key(*p);
  EXPECT_EQ(tab(*p, "window.usRan===true"), false);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
