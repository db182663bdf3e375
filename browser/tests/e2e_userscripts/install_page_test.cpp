// Opening a userscript address in the running program: the tab shows the
// install page instead of the file, the install button (a real click in
// the tab) puts the script into the profile, and the success page's button
// takes the tab back to where it came from.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstallPage : public UiSession {
 protected:
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }


};

TEST_F(InstallPage, AUserscriptAddressInstallsAfterTheUsersClick) {
  LocalSite site;
  site.page("start", "Стартовая", "<p>start</p>");
  const std::string code =
      "// ==UserScript==\n// @name Метка страницы\n// @namespace e2e\n// @version 1.4\n// @match " + site.url("target") +
      "\n// @grant none\n// ==/UserScript==\ndocument.documentElement.setAttribute('data-us', 'ran');\n";
  site.document("mark.user.js", code);
  auto p = start();
  type_address(*p, site.url("start"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Стартовая"; }));

  type_address(*p, site.url("mark.user.js"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["url"] == "lumra://userscript"; }));
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('go')&&document.title==='Установка скрипта'"))
      << tab(*p, "document.body.innerText");
  EXPECT_EQ(tab(*p, "document.getElementById('name').textContent"), "Метка страницы");
  EXPECT_EQ(tab(*p, "document.getElementById('go').textContent"), "Установить");
  EXPECT_TRUE(tab(*p, "document.body.innerText.includes(" + json(site.url("target")).dump() + ")").get<bool>());
  EXPECT_FALSE(fs::exists(data() / "userscripts" / "Метка-страницы.user.js"));  // nothing before the click

  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["url"] == "lumra://userscript-installed"; }));
  ASSERT_TRUE(wait_tab(*p, "document.body.innerText.includes('Скрипт установлен')"));
  EXPECT_TRUE(tab(*p, "document.getElementById('done').textContent.startsWith('Метка страницы v1.4')").get<bool>());
  ASSERT_TRUE(fs::exists(data() / "userscripts" / "Метка-страницы.user.js"));
  EXPECT_EQ(testing::read_file(data() / "userscripts" / "Метка-страницы.user.js"), code);

  // The installed script is in the extensions panel's list.
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  EXPECT_TRUE(wait_ui(*p, "[...document.querySelectorAll('.us-row .row-title')].some(function(e){"
                          "return e.textContent==='Метка страницы';})"));
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});

  ASSERT_TRUE(press_in_tab(*p, "#close"));
  const std::string back = site.url("start");
  EXPECT_TRUE(eventually(*p, [&](const json& s) { return active(s)["url"] == back && active(s)["title"] == "Стартовая"; }));
  finish(*p);
}

// A script address given at start: the tab shows its install page once
// the script has come, never the blank tab the first "loading" page left.
TEST_F(InstallPage, AScriptAddressGivenAtStartShowsItsInstallPage) {
  LocalSite site;
  site.document("mark.user.js", "// ==UserScript==\n// @name Метка при старте\n// @namespace e2e\n// @match " +
                                    site.url("target") + "\n// ==/UserScript==\n1;\n");
  auto p = start({site.url("mark.user.js")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Установка: Метка при старте"; }));
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('go')&&document.title==='Установка скрипта'"))
      << tab(*p, "location.href");
  EXPECT_EQ(tab(*p, "document.getElementById('name').textContent"), "Метка при старте");
  finish(*p);
}

TEST_F(InstallPage, AFailedDownloadShowsTheFailurePageAndCancelGoesBack) {
  LocalSite site;
  site.page("start", "Стартовая", "<p>start</p>");
  site.document("open.user.js", "// ==UserScript==\n// @name Без конца\n");
  auto p = start();
  type_address(*p, site.url("start"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Стартовая"; }));
  type_address(*p, site.url("open.user.js"));
  ASSERT_TRUE(wait_tab(*p, "document.title==='Скрипт не установлен'"));
  EXPECT_EQ(tab(*p, "document.getElementById('error').textContent"),
            "По этой ссылке нет userscript: не найден блок ==UserScript==.");
  ASSERT_TRUE(press_in_tab(*p, "#cancel"));
  const std::string back = site.url("start");
  EXPECT_TRUE(eventually(*p, [&](const json& s) { return active(s)["url"] == back; }));
  EXPECT_FALSE(fs::exists(data() / "userscripts" / "script.user.js"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
