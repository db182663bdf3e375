// Userscript changes in the tab that is open: a script installed from its
// address on a local server by real clicks runs in the page it came from as
// soon as the user goes back, switched off it is gone after F5, and a script
// whose @require cannot arrive says so on its row. A script written the way
// published ones are, on the promise API alone, does all it set out to do.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"
#include "userscripts/db.hpp"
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
  // Serves a script at `file` on the site; its id as the browser will give it.
  static std::string serve_script(LocalSite& site, const std::string& file, const std::string& code) {
    site.document(file, code);
    return userscripts::parse_userscript_meta(code, file, true).id;
  }
  // The stored value of `key` once it equals `expected` (or what it is after a generous wait).
  json value_when(const std::string& id, const std::string& key, const json& expected) {
    const auto dir = data() / "userscripts";
    json now;
    for (int i = 0; i < 1200; ++i) {
      now = userscripts::load_gm_values(dir, id).value(key, json());
      if (now == expected) break;
      std::this_thread::sleep_for(50ms);
    }
    return now;
  }
  std::vector<std::string> error_log(const std::string& id) {
    std::vector<std::string> out;
    auto db = userscripts::open_userscripts_db(data() / "userscripts");
    if (!db) return out;
    auto st = db->prepare("SELECT message FROM errors WHERE script_id=?1 ORDER BY rowid");
    if (!st || !st->bind_all(id)) return out;
    while (st->step().value_or(false)) out.push_back(st->column_text(0));
    return out;
  }
  // Picks the page's command captioned `caption` in the site's panel, as a user does.
  void pick_command(testing::LumraProcess& p, const std::string& caption) {
    press(p, ".shieldbtn");
    const std::string command = testid("us-commands") + " .us-cmd";
    // The panel may keep its elements: an earlier pick's mark is taken off first.
    ASSERT_TRUE(wait_ui(p, "(function(){document.querySelectorAll('[data-testid=picked-command]').forEach("
                               "function(e){e.removeAttribute('data-testid');});"
                               "var c=[...document.querySelectorAll(" + json(command).dump() +
                               ")].find(function(e){return e.textContent===" + json(caption).dump() +
                               ";});if(!c||!c.offsetParent)return false;"
                               "c.setAttribute('data-testid','picked-command');return true;})()"))
        << ui(p, "(document.querySelector('[data-panel]')||{}).outerHTML");
    press(p, testid("picked-command"));
    ASSERT_TRUE(eventually(p, [](const json& s) { return s["open_panel"].is_null(); }));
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
  const std::string id = serve_script(site, "mark.user.js", code);

  auto p = start();
  open_address(*p, page);
  EXPECT_EQ(tab(*p, "window.usRan===true"), false);
  install_from(*p, site.url("mark.user.js"), page);
  // Back on the site: the script ran there, no restart and no new tab.
  ASSERT_TRUE(wait_tab(*p, "window.usRan===true&&window.usSeen==='none'"));
  ASSERT_EQ(value_when(id, "seen", "?q=x"), "?q=x");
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

namespace lumra::e2e {
namespace {

// What scripts in the wild look like: a full header, grants written the
// promise way, and nothing but `GM.*` in the code.
TEST_F(ScriptChanges, APublishedScriptOnThePromiseApiWorksInThePageItWasInstalledFrom) {
  LocalSite site;
  site.document("notes", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Заметки</title></head><body>"
                         "<p id=\"text\" style=\"height:200px\">страница с заметкой</p></body></html>");
  site.document("api/note", R"({"text":"с сервера"})");
  const std::string code =
      "// ==UserScript==\n"
      "// @name         Заметка страницы\n"
      "// @namespace    https://scripts.example.test/users/7\n"
      "// @version      2.3.1\n"
      "// @description  Показывает заметку с сервера\n"
      "// @author       e2e\n"
      "// @license      MIT\n"
      "// @match        " + site.url("notes") + "*\n"
      "// @connect      127.0.0.1\n"
      "// @grant        GM.getValue\n"
      "// @grant        GM.setValue\n"
      "// @grant        GM.deleteValue\n"
      "// @grant        GM.listValues\n"
      "// @grant        GM.xmlHttpRequest\n"
      "// @grant        GM.addStyle\n"
      "// @grant        GM.registerMenuCommand\n"
      "// @run-at       document-end\n"
      "// ==/UserScript==\n"
      "\n"
      "(async function () {\n"
      "  'use strict';\n"
      "  const visits = (await GM.getValue('visits', 0)) + 1;\n"
      "  await GM.setValue('visits', visits);\n"
      "  await GM.setValue('scratch', 1);\n"
      "  await GM.deleteValue('scratch');\n"
      "  const keys = await GM.listValues();\n"
      "  await GM.addStyle('#note { color: rgb(0, 128, 0); }');\n"
      "  const answer = await GM.xmlHttpRequest({ method: 'GET', responseType: 'json',\n"
      "    url: '" + site.url("api/note") + "?v=' + visits });\n"
      "  const note = document.createElement('div');\n"
      "  note.id = 'note';\n"
      "  note.textContent = GM.info.script.name + ' ' + GM.info.script.version + ': ' + answer.response.text +\n"
      "    ' [' + keys.join(',') + '] ' + visits;\n"
      "  document.body.appendChild(note);\n"
      "  GM.registerMenuCommand('Прочитано', function () { GM.setValue('read', true); note.dataset.read = '1'; });\n"
      "  GM.registerMenuCommand('Сломать', function () { throw new TypeError('заметка сломана'); });\n"
      "})();\n";
  const std::string id = serve_script(site, "note.user.js", code);

  auto p = start();
  const std::string page = site.url("notes");
  open_address(*p, page);
  install_from(*p, site.url("note.user.js"), page);
  // Back on the site the note is there: the server was asked through
  // GM.xmlHttpRequest, the style from GM.addStyle holds, the values went
  // through GM.setValue, GM.deleteValue and GM.listValues.
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('note')"))
      << tab(*p, "document.documentElement.outerHTML");
  EXPECT_EQ(tab(*p, "document.getElementById('note').textContent"), "Заметка страницы 2.3.1: с сервера [visits] 1");
  EXPECT_EQ(tab(*p, "getComputedStyle(document.getElementById('note')).color"), "rgb(0, 128, 0)");
  const auto asked = site.requested();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/api/note?v=1"), asked.end());
  EXPECT_EQ(value_when(id, "visits", 1), 1);
  EXPECT_FALSE(userscripts::load_gm_values(data() / "userscripts", id).contains("scratch"));

  // The next load reads what the last one stored.
  reload_by_key(*p);
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('note')"));
  EXPECT_EQ(tab(*p, "document.getElementById('note').textContent"), "Заметка страницы 2.3.1: с сервера [visits] 2");
  EXPECT_EQ(value_when(id, "visits", 2), 2);

  // Its menu commands are in the site's panel; one picked runs in the page.
  pick_command(*p, "Прочитано");
  EXPECT_TRUE(wait_tab(*p, "document.getElementById('note').dataset.read==='1'"));
  EXPECT_EQ(value_when(id, "read", true), true);
  // One that fails leaves its message and the engine's stack (whose own
  // lines are frames only) in the script's log.
  pick_command(*p, "Сломать");
  std::vector<std::string> log;
  for (int i = 0; i < 1200 && log.empty(); ++i) {
    log = error_log(id);
    if (log.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(log.size(), 1u);
  const std::string head = "TypeError: заметка сломана\n";
  EXPECT_TRUE(log[0].starts_with(head)) << log[0];
  EXPECT_NE(log[0].find('@', head.size()), std::string::npos) << log[0];
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
