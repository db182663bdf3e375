// Userscripts in real pages of the running program: pages served on
// 127.0.0.1, opened from the address bar and clicked through the X server;
// what the scripts did is read back from the pages and from the profile's
// value database.
#include <chrono>
#include <filesystem>
#include <regex>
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
  return "// ==UserScript==\n// @name " + name + "\n// @namespace e2e\n" + extra + "// ==/UserScript==\n";
}

class PageScripts : public UiSession {
 protected:
  fs::path scripts_dir() const { return data() / "userscripts"; }
  void add_script(const std::string& file, const std::string& name, const std::string& extra,
                  const std::string& code) {
    fs::create_directories(scripts_dir());
    testing::write_file(scripts_dir() / file, header(name, extra) + code + "\n");
  }
  std::string id_of(const std::string& name) const {
    return userscripts::parse_userscript_meta(header(name, "// @match http://*/*\n"), "x.user.js", true).id;
  }
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
};

TEST_F(PageScripts, ScriptsRunAtTheirTimeOnlyWhereTheyMatchAndFollowHistoryChanges) {
  LocalSite site;
  site.document("main",
                "<!DOCTYPE html><html><head><title>Главная</title>"
                "<script>(window.usLog=window.usLog||[]).push('page');</script></head><body>"
                "<iframe src=\"/frame\" style=\"width:200px;height:60px\"></iframe>"
                "<button id=\"go\" style=\"display:block;width:240px;height:80px\" "
                "onclick=\"history.pushState(null,'','/app/'+(++window.step))\">Дальше</button>"
                "<script>window.step=0;window.usLog.push('page-end');"
                "addEventListener('load',function(){window.usLog.push('load');});</script></body></html>");
  site.document("frame", "<!DOCTYPE html><html><head><title>Рамка</title></head><body>рамка</body></html>");
  const std::string log = "(unsafeWindow.usLog=unsafeWindow.usLog||[]).push";
  add_script("a-start.user.js", "Старт", "// @match http://*/main\n// @run-at document-start\n", log + "('start');");
  add_script("b-body.user.js", "Тело", "// @match http://*/main\n// @run-at document-body\n",
             log + "('body:'+!!document.body);");
  add_script("c-end.user.js", "Конец", "// @match http://*/main\n// @run-at document-end\n",
             log + "('end:'+document.readyState);");
  add_script("d-idle.user.js", "Покой", "// @match http://*/main\n", log + "('idle:'+document.readyState);");
  add_script("e-all.user.js", "Везде", "// @match http://*/*\n// @run-at document-end\n",
             "document.documentElement.setAttribute('data-everywhere','1');");
  add_script("f-top.user.js", "Только верх", "// @match http://*/*\n// @run-at document-end\n// @noframes\n",
             "document.documentElement.setAttribute('data-top','1');");
  add_script("g-app.user.js", "Приложение", "// @match http://*/app/*\n// @grant GM_log\n",
             "unsafeWindow.spa=['ran '+location.pathname];"
             "window.onurlchange=function(e){unsafeWindow.spa.push(new URL(e.url).pathname);};");
  add_script("h-off.user.js", "Выключен", "// @match http://*/*\n// @run-at document-start\n",
             "unsafeWindow.offRan=true;");
  auto p = start();
  {
    // A script switched off in the panel never reaches a page.
    ask(*p, {{"op", "command"},
             {"text", json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", id_of("Выключен")}, {"enabled", false}}
                          .dump()}});
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Скрипт выключен."; }));
  }
  // A view keeps the scripts it was made with: the page goes into a new tab.
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  open_address(*p, site.url("main"));

  ASSERT_TRUE(wait_tab(*p, "window.usLog&&window.usLog.indexOf('idle:complete')>=0"));
  const json order = tab(*p, "window.usLog");
  const auto at = [&](const std::string& item) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == item) return static_cast<int>(i);
    ADD_FAILURE() << item << " missing from " << order.dump();
    return -1;
  };
  EXPECT_LT(at("start"), at("page")) << order.dump();
  EXPECT_GE(at("body:true"), 0) << order.dump();
  EXPECT_LT(at("page-end"), at("end:interactive")) << order.dump();
  EXPECT_LT(at("load"), at("idle:complete")) << order.dump();
  EXPECT_EQ(order.size(), 7u) << order.dump();
  EXPECT_EQ(tab(*p, "window.offRan===undefined"), true);

  // Frames run every matching script but a noframes one.
  ASSERT_TRUE(wait_tab(*p, "(function(){var d=document.querySelector('iframe').contentDocument;"
                           "return !!d&&d.documentElement.getAttribute('data-everywhere')==='1';})()"));
  EXPECT_EQ(tab(*p, "document.querySelector('iframe').contentDocument.documentElement.getAttribute('data-top')"),
            json());
  EXPECT_EQ(tab(*p, "document.documentElement.getAttribute('data-top')"), "1");

  // A pushState to a matching path starts the script once; later changes reach its onurlchange.
  EXPECT_EQ(tab(*p, "window.spa===undefined"), true);
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.spa&&window.spa[0]==='ran /app/1'"));
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.spa&&window.spa.length===2"));
  EXPECT_EQ(tab(*p, "window.spa"), json::array({"ran /app/1", "/app/2"}));
  finish(*p);
}

// A page of a site that no enabled script names loads without the
// userscript runtime (the seeded music scripts name only music sites); on
// a site that one names, the runtime is there and starts the script once
// the page moves to a matching address in place.
TEST_F(PageScripts, TheRuntimeLoadsOnlyOnTheSitesItsScriptsName) {
  LocalSite site;
  LocalSite other("127.0.0.2");
  const std::string page =
      "<!DOCTYPE html><html><head><title>Начало</title></head><body>"
      "<button id=\"go\" style=\"display:block;width:240px;height:80px\" "
      "onclick=\"history.pushState(null,'','/deep/1')\">Дальше</button></body></html>";
  site.document("start", page);
  other.document("start", page);
  add_script("deep.user.js", "Глубже", "// @match " + site.url("deep") + "/*\n// @run-at document-start\n",
             "unsafeWindow.deepRan=location.pathname;");
  auto p = start();

  open_address(*p, other.url("start"));
  ASSERT_TRUE(wait_tab(*p, "location.hostname==='127.0.0.2'&&document.readyState==='complete'"));
  EXPECT_EQ(tab(*p, "typeof window.__lumraGmInit"), "undefined");
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "location.pathname==='/deep/1'"));
  EXPECT_EQ(tab(*p, "typeof window.deepRan"), "undefined");

  open_address(*p, site.url("start"));
  ASSERT_TRUE(wait_tab(*p, "location.hostname==='127.0.0.1'&&document.readyState==='complete'"));
  EXPECT_EQ(tab(*p, "window.__lumraGmInit"), true);
  EXPECT_EQ(tab(*p, "typeof window.deepRan"), "undefined");
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(wait_tab(*p, "window.deepRan==='/deep/1'"));
  finish(*p);
}

TEST_F(PageScripts, AHostilePageLearnsNoTokenAndTheValueStillReachesTheBrowser) {
  LocalSite site;
  // Page code hooks everything a careless runtime would touch after its boot.
  site.document("hostile",
                "<!DOCTYPE html><html><head><title>Ловушка</title><script>"
                "window.seen=[];var busy=false;"
                "function show(o){try{return Object.getOwnPropertyNames(o).map(function(k){"
                "var d=Object.getOwnPropertyDescriptor(o,k);return k+'='+String(d&&d.value);}).join(',');}"
                "catch(e){return '?';}}"
                "Object.prototype.toJSON=function(){if(!busy){busy=true;seen.push('toJSON '+show(this));busy=false;}"
                "return this;};"
                "['token','secret','script','op','0','1'].forEach(function(k){Object.defineProperty(Object.prototype,k,"
                "{configurable:true,get:function(){seen.push('get '+k+' '+show(this));},"
                "set:function(v){seen.push('set '+k+' '+String(v));}});});"
                "var stringify=JSON.stringify;JSON.stringify=function(v){seen.push('stringify '+show(v));"
                "return stringify.apply(JSON,arguments);};"
                "try{window.ipc.postMessage=function(t){seen.push('ipc '+t);};}catch(e){}"
                "try{Function.prototype.apply=function(){seen.push('apply');};}catch(e){}"
                "</script></head><body>"
                "<button id=\"save\" style=\"display:block;width:240px;height:80px\" "
                "onclick=\"window.usSave()\">Сохранить</button></body></html>");
  add_script("keeper.user.js", "Хранитель", "// @match http://*/hostile\n// @grant GM_setValue\n// @grant GM_getValue\n"
             "// @run-at document-start\n",
             "unsafeWindow.usBefore=GM_getValue('clicked','нет');"
             "unsafeWindow.usSave=function(){GM_setValue('clicked','да');};");
  auto p = start();
  open_address(*p, site.url("hostile"));
  ASSERT_TRUE(wait_tab(*p, "typeof window.usSave==='function'"));
  EXPECT_EQ(tab(*p, "window.usBefore"), "нет");
  ASSERT_TRUE(press_in_tab(*p, "#save"));

  // The message carried a valid token past every hook: the browser stored the value.
  const std::string id = id_of("Хранитель");
  bool stored = false;
  for (int i = 0; i < 1200 && !stored; ++i) {
    stored = userscripts::load_gm_values(scripts_dir(), id).value("clicked", "") == "да";
    if (!stored) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(stored);
  const std::string seen = tab(*p, "window.seen.join('\\n')").get<std::string>();
  EXPECT_EQ(seen.find("ipc "), std::string::npos) << seen;
  EXPECT_FALSE(std::regex_search(seen, std::regex("[0-9a-f]{32}"))) << seen;
  // Stored values live in the runtime only, never in a page global.
  EXPECT_EQ(tab(*p, "typeof window.__lumraGmValues"), "undefined");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e

namespace lumra::e2e {
namespace {

TEST_F(PageScripts, CachedRequiresRunFirstAndAValueSetInOneTabReachesAnother) {
  LocalSite site;
  site.document("shared", "<!DOCTYPE html><html><head><title>Общая</title></head><body>"
                          "<button id=\"save\" style=\"display:block;width:240px;height:80px\" "
                          "onclick=\"window.usSave()\">Сохранить</button></body></html>");
  // What the start-up download leaves in the cache: the require with its
  // hash, and a text resource.
  const std::string lib = "https://cdn.lumra.test/lib.js";
  const std::string lib_code = "var usLib = 'библиотека';";
  const auto cache = scripts_dir() / "cache";
  fs::create_directories(cache / "require");
  fs::create_directories(cache / "resource");
  testing::write_file(cache / "require" / userscripts::sha256_hex(lib), lib_code);
  testing::write_file(cache / "resource" / userscripts::sha256_hex("https://cdn.lumra.test/a.css"), "b{color:red}");
  add_script("shared.user.js", "Общий",
             "// @match http://*/shared\n// @require " + lib + "#sha256=" + userscripts::sha256_hex(lib_code) +
                 "\n// @resource css https://cdn.lumra.test/a.css\n// @grant GM_setValue\n// @grant GM_getValue\n"
                 "// @grant GM_addValueChangeListener\n// @grant GM_getResourceText\n",
             "document.documentElement.setAttribute('data-lib', usLib + ' ' + GM_getResourceText('css'));"
             "GM_addValueChangeListener('n',function(k,o,n,remote){"
             "document.documentElement.setAttribute('data-heard',n+':'+remote);});"
             "unsafeWindow.usSave=function(){GM_setValue('n','x');};"
             "document.documentElement.setAttribute('data-boot',String(GM_getValue('n','none')));");
  // A script whose require never arrived is not handed to pages at all.
  add_script("lost.user.js", "Без библиотеки",
             "// @match http://*/shared\n// @require https://cdn.lumra.test/never.js\n// @run-at document-start\n",
             "document.documentElement.setAttribute('data-lost','1');");
  auto p = start();
  open_address(*p, site.url("shared"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-lib')==='библиотека b{color:red}'"));
  EXPECT_EQ(tab(*p, "document.documentElement.getAttribute('data-lost')"), json());

  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  open_address(*p, site.url("shared"));
  ASSERT_TRUE(wait_tab(*p, "typeof window.usSave==='function'"));
  ASSERT_TRUE(press_in_tab(*p, "#save"));
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-heard')==='x:false'"));

  // The first tab hears of it from the browser.
  press(*p, "[data-testid=tab]:not(.active)");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 0; }));
  EXPECT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-heard')==='x:true'"));
  // That tab was made before the change; its next document starts with the new value.
  EXPECT_EQ(tab(*p, "document.documentElement.getAttribute('data-boot')"), "none");
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"reload"})"}});
  EXPECT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-boot')==='x'"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e

namespace lumra::e2e {
namespace {

TEST_F(PageScripts, AScriptsMenuCommandIsPickedInTheShieldPanelAndRunsInThePage) {
  LocalSite site;
  site.document("menu", "<!DOCTYPE html><html><head><title>Меню</title></head><body>страница</body></html>");
  add_script("menu.user.js", "Красильщик", "// @match http://*/menu\n// @grant GM_registerMenuCommand\n",
             "GM_registerMenuCommand('Покрасить', function(){"
             "unsafeWindow.painted=(unsafeWindow.painted||0)+1;"
             "document.documentElement.setAttribute('data-painted',String(unsafeWindow.painted));});");
  auto p = start();
  open_address(*p, site.url("menu"));
  ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'"));
  EXPECT_EQ(tab(*p, "document.documentElement.getAttribute('data-painted')"), json());

  // The user opens the site's panel and finds the script's command there.
  press(*p, ".shieldbtn");
  const std::string command = testid("us-commands") + " .us-cmd";
  ASSERT_TRUE(wait_ui(*p, shown(command) + "&&document.querySelector(" + json(command).dump() +
                              ").textContent==='Покрасить'"))
      << ui(*p, "document.querySelector('[data-panel]')&&document.querySelector('[data-panel]').outerHTML");
  EXPECT_EQ(ui(*p, "document.querySelector(" + json(testid("us-commands") + " .us-cmd-script").dump() +
                       ").textContent"),
            "Красильщик");
  fs::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*p, fs::path(LUMRA_SHOTS_DIR) / "userscript-commands.png"));
  press(*p, command);
  // The command ran in the page, once, and the panel closed.
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-painted')==='1'"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));

  // A reload is another document: the command is gone until the script
  // registers it again, and then it runs in the new page. The extensions
  // panel offers the same commands.
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"reload"})"}});
  ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'&&!document.documentElement.hasAttribute('data-painted')"));
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  const std::string in_extensions = "[data-panel=extensions] " + command;
  ASSERT_TRUE(wait_ui(*p, shown(in_extensions)));
  press(*p, in_extensions);
  ASSERT_TRUE(wait_tab(*p, "document.documentElement.getAttribute('data-painted')==='1'"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
