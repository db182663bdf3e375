// The install page of a userscript address and the catalog list, driven
// through the App on the fake backend with a real profile folder: what the
// tab shows, what the page's messages change, what lies on disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "app/session/session.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_records.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

std::string script(const std::string& name, const std::string& extra = "") {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match https://a.test/*\n" + extra +
         "// ==/UserScript==\nrun();\n";
}

class InstallFlow : public test::AppFixture {
 protected:
  std::string profile() const {
    return std::string("flow-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }
  void start() {
    (void)test::data_base();
    std::filesystem::create_directories(folder());
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
  }
  // The page of `tab` after its download brought `code` (nothing is
  // fetched: the address is a closed local port and its own result is
  // never applied here).
  std::string open_with(std::uint64_t tab, const std::string& code) {
    const std::string url = "http://127.0.0.1:9/x/tool.user.js";
    scripts::open_install_page(app(), tab, url);
    std::string token;
    for (const auto& [t, r] : app().scripts.pending_installs) {
      if (r.tab == tab && r.url == url) token = t;
    }
    EXPECT_FALSE(token.empty());
    ScriptFetched fetched{token, tab, 0, code};
    scripts::apply_script_fetched(app(), fetched);
    return token;
  }
  void page_says(std::uint64_t tab, const json& message) { scripts::install_page_ipc(app(), tab, message); }
  Tab& tab_of(std::uint64_t id) { return *find_tab(app(), id); }
  std::string last_call(const std::string& function) {
    const std::string prefix = "window." + function + " && window." + function + "(";
    const auto& calls = ui_record().calls;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (auto at = it->find(prefix); at != std::string::npos) return it->substr(at + prefix.size());
    }
    return {};
  }
};

TEST_F(InstallFlow, ConfirmOnceFromTheRightTabThenTheTokenIsSpent) {
  start();
  const auto tab = open_tab("https://came.from/page");
  const auto other = open_tab("https://other.test/");
  const std::string token = open_with(tab, script("Tool"));
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(tab_of(tab).url, "lumra://userscript");
  EXPECT_EQ(app().scripts.pending_installs.at(token).phase, userscripts::InstallPhase::ready);
  // The same address again while the page is up does not restart it.
  scripts::open_install_page(app(), tab, "http://127.0.0.1:9/x/tool.user.js");
  EXPECT_EQ(app().scripts.pending_installs.size(), 1u);

  page_says(other, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}});
  // Another token: its first digit changed (a random token may start with "0").
  const std::string forged = (token[0] == '0' ? "1" : "0") + token.substr(1);
  page_says(tab, {{"tw", "userscriptPage"}, {"token", forged}, {"action", "install"}});
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "retry"}});  // only after a failure
  EXPECT_FALSE(std::filesystem::exists(folder() / "tool.user.js"));

  const std::size_t before = app().userscripts->snapshot()->size();  // the profile's seed scripts
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}});
  EXPECT_EQ(testing::read_file(folder() / "tool.user.js"), script("Tool"));
  EXPECT_EQ(tab_of(tab).url, "lumra://userscript-installed");
  EXPECT_EQ(app().scripts.pending_installs.at(token).phase, userscripts::InstallPhase::installed);
  EXPECT_EQ(app().userscripts->snapshot()->size(), before + 1);
  std::filesystem::remove(folder() / "tool.user.js");
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}});  // spent: ignored
  EXPECT_FALSE(std::filesystem::exists(folder() / "tool.user.js"));

  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "close"}});
  EXPECT_TRUE(app().scripts.pending_installs.empty());
  EXPECT_EQ(tab_of(tab).url, "https://came.from/page");
}

// The tab is named by the core while the install page is up: a title the
// engine reports late for the page before (under load it comes after the
// script) does not take the script's name back, and the page the tab goes
// back to names it again.
TEST_F(InstallFlow, TheTabKeepsTheScriptsNameWhateverTitleThePageReportsLate) {
  start();
  const auto tab = open_tab("https://came.from/page");
  const std::string token = open_with(tab, script("Tool"));
  ASSERT_EQ(tab_of(tab).title, "Установка: Tool");
  handle_app_event(app(), TitleChanged{"Установка скрипта", tab, false});
  handle_app_event(app(), TitleChanged{"", tab, false});
  EXPECT_EQ(tab_of(tab).title, "Установка: Tool");

  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "close"}});
  handle_app_event(app(), TitleChanged{"Откуда пришли", tab, false});
  EXPECT_EQ(tab_of(tab).title, "Откуда пришли");
}

// The refused load of the script's own address ends in the engine after the
// tab took its install page: that late end (the address the tab left, or
// the script's) must not name the tab again, or the title guard lifts and
// the next empty title leaves the tab called "lumra://userscript". A new
// load the user starts (Back) still moves it.
TEST_F(InstallFlow, ALateLoadEndOfThePageTheTabLeftKeepsTheInstallPage) {
  start();
  const auto tab = open_tab("https://came.from/page");
  (void)open_with(tab, script("Tool"));
  for (const char* late : {"https://came.from/page", "http://127.0.0.1:9/x/tool.user.js", "lumra://newtab"}) {
    SCOPED_TRACE(late);
    handle_app_event(app(), PageLoad{late, tab, true, false});
    handle_app_event(app(), TitleChanged{"", tab, false});
    EXPECT_EQ(tab_of(tab).url, "lumra://userscript");
    EXPECT_EQ(tab_of(tab).title, "Установка: Tool");
  }
  handle_app_event(app(), PageLoad{"lumra://userscript", tab, true, false});
  EXPECT_EQ(tab_of(tab).title, "Установка: Tool");

  handle_app_event(app(), PageLoad{"https://came.from/page", tab, false, false});
  EXPECT_EQ(tab_of(tab).url, "https://came.from/page");
  handle_app_event(app(), TitleChanged{"Откуда пришли", tab, false});
  EXPECT_EQ(tab_of(tab).title, "Откуда пришли");
}

// After a restart an install page cannot be shown again: the session keeps
// the page the tab came from, or the catalog when it came from none.
TEST_F(InstallFlow, TheSessionKeepsWhereAnInstallPageCameFrom) {
  start();
  const auto from_page = open_tab("https://came.from/page");
  const auto from_nowhere = open_tab("lumra://newtab");
  tab_of(from_page).title = "Откуда пришли";
  const std::string token = open_with(from_page, script("Tool"));
  (void)open_with(from_nowhere, script("Tool"));
  page_says(from_page, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}});
  ASSERT_EQ(tab_of(from_page).url, "lumra://userscript-installed");
  ASSERT_EQ(tab_of(from_nowhere).url, "lumra://userscript");
  tab_of(from_page).scroll_y = 640;  // the install page was scrolled

  // Each tab as it comes back: its address and the title its sleeping tab
  // shows until it loads, never the install page's.
  const auto snap = session::snapshot_tabs(app().tabs);
  std::map<std::string, storage::SessionTab> saved;
  for (const auto& t : snap.tabs) saved[t.url] = t;
  EXPECT_EQ(std::ranges::count_if(saved, [](const auto& u) { return u.first.starts_with("lumra://userscript"); }), 0);
  ASSERT_TRUE(saved.contains("https://came.from/page"));
  EXPECT_EQ(saved["https://came.from/page"].title, "Откуда пришли");
  EXPECT_EQ(saved["https://came.from/page"].scroll_y, 0);
  const std::string catalog = std::string(userscripts::kCatalogSite) + "/";
  ASSERT_TRUE(saved.contains(catalog));
  EXPECT_EQ(saved[catalog].title, "Greasy Fork");
}

TEST_F(InstallFlow, AnUpdateWithNewRightsWaitsForTheBoxAndFailuresCanBeRetried) {
  start();
  const auto tab = open_tab("lumra://newtab");
  std::string token = open_with(tab, script("Tool"));
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}});
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "cancel"}});
  EXPECT_EQ(tab_of(tab).url, "about:blank");

  const std::string update = script("Tool", "// @match https://b.test/*\n");
  token = open_with(tab, update);
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}, {"grow", false}});
  EXPECT_EQ(app().scripts.pending_installs.at(token).error, "Новая версия запрашивает дополнительные права. Подтверди их.");
  EXPECT_EQ(testing::read_file(folder() / "tool.user.js"), script("Tool"));
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}, {"grow", true}});
  EXPECT_EQ(testing::read_file(folder() / "tool.user.js"), update);
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "close"}});

  token = open_with(tab, "no header");
  ScriptFetched failed{token, tab, 0, std::unexpected(std::string("Сервер ответил кодом 404."))};
  scripts::apply_script_fetched(app(), failed);
  EXPECT_EQ(app().scripts.pending_installs.at(token).phase, userscripts::InstallPhase::failed);
  EXPECT_EQ(app().scripts.pending_installs.at(token).error, "Сервер ответил кодом 404.");
  page_says(tab, {{"tw", "userscriptPage"}, {"token", token}, {"action", "retry"}});
  EXPECT_EQ(app().scripts.pending_installs.at(token).phase, userscripts::InstallPhase::downloading);
}

TEST_F(InstallFlow, TheCatalogListAnswersThePageAndMarksInstalledEntries) {
  start();
  const auto& builtin = userscripts::builtin_catalog().scripts;
  ASSERT_GE(builtin.size(), 2u);
  testing::write_file(folder() / "catalog.user.js", script("From catalog"));
  ASSERT_TRUE(app().userscripts->install_catalog_code(builtin[1].id, script("From catalog"), "catalog.user.js", ""));
  commands::handle_chrome_command(
      app(), json({{"cmd", "userscriptsCatalog"}, {"act", "list"}, {"q", ""}, {"limit", 2}}).dump());
  std::string reply = last_call("usCatalog");
  ASSERT_FALSE(reply.empty());
  const json page = json::parse(reply.substr(0, reply.rfind(");")));
  EXPECT_EQ(page["total"], builtin.size());
  EXPECT_EQ(page["bundled"], builtin.size());
  ASSERT_EQ(page["items"].size(), 2u);
  EXPECT_EQ(page["items"][0]["id"], builtin[0].id);
  EXPECT_EQ(page["items"][0]["installed"], false);
  EXPECT_EQ(page["items"][1]["installed"], true);
  EXPECT_EQ(page["sort"], "popular");
}

TEST_F(InstallFlow, APreparedCatalogInstallIsConfirmedOnceAndThenStale) {
  start();
  const std::string code = script("Catalog tool");
  InstallCandidate candidate{CatalogScript{"77", "Catalog tool", "greasyfork:77"}, R"({"name":"Catalog tool"})", code,
                             "77-catalog-tool.user.js", "", 77};
  handle_app_event(app(), InstallPrompt{candidate});
  ASSERT_EQ(app().scripts.install_prompts.size(), 1u);
  const std::string first = app().scripts.install_prompts.begin()->first;
  handle_app_event(app(), InstallPrompt{candidate});
  ASSERT_EQ(app().scripts.install_prompts.size(), 2u);
  std::string second;
  for (const auto& [token, prepared] : app().scripts.install_prompts) {
    if (token != first) second = token;
  }
  const std::string prompt = last_call("usInstallPrompt");
  EXPECT_NE(prompt.find("\"token\":\"" + second + "\""), std::string::npos) << prompt;

  auto confirm = [&](const std::string& token) {
    commands::handle_chrome_command(app(), json({{"cmd", "userscriptsCatalog"}, {"act", "install"}, {"token", token}}).dump());
    for (auto& event : posted()) handle_app_event(app(), std::move(event));
  };
  confirm(first);
  EXPECT_EQ(app().status, "Скрипт «Catalog tool» установлен.");
  EXPECT_EQ(testing::read_file(folder() / "77-catalog-tool.user.js"), code);

  std::filesystem::remove(folder() / "77-catalog-tool.user.js");
  confirm(first);
  EXPECT_FALSE(std::filesystem::exists(folder() / "77-catalog-tool.user.js"));
  EXPECT_EQ(last_call("usInstallDone"),
            "{ok:false,error:'Подтверждение устарело. Скачайте скрипт заново.'});");
  EXPECT_EQ(app().scripts.install_prompts.size(), 1u);  // the other prompt still waits
}

}  // namespace
}  // namespace lumra::app
