// The extensions panel's commands sent through the App's one handler, on a
// real profile folder and database: what the UI page is handed back and
// what changed on disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/state/view_model.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

// Writes userscript files into a profile folder, starts an App on it, sends catalog commands as
// JSON through the command handler, and checks the list handed to the UI page, the view model and
// the disk. The folder has to be filled before the App is made, and start_with keeps that order.
// Answers are not returned by a command: they are found among the recorded UI calls, so a test
// sends first and then reads the newest list.
std::string script(const std::string& name) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match https://a.test/*\n"
         "// @author Автор\n// @version 1.0\n// ==/UserScript==\n";
}

class InstalledList : public test::AppFixture {
 protected:
  // Each test has a profile of its own, so folders never mix.
  std::string profile() const {
    return std::string("us-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }

  // The database helper is called for its effect alone, before the profile path is first used. The
  // App comes last, so the scripts are already on disk when it starts.
  void start_with(std::initializer_list<std::pair<std::string, std::string>> files) {
    (void)test::data_base();
    std::filesystem::create_directories(folder());
    for (const auto& [name, code] : files) testing::write_file(folder() / name, code);
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
  }

  void send(const json& message) { commands::handle_chrome_command(app(), message.dump()); }

  // The document of the UI page's last usInstalled call.
  json last_list() {
    const std::string prefix = "window.usInstalled && window.usInstalled(";
    const auto& calls = ui_record().calls;
    // Walks from the newest call back, because each command may push a list of its own and only
    // the latest shows the current state.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      const auto at = it->find(prefix);
      if (at == std::string::npos) continue;
      const std::string rest = it->substr(at + prefix.size());
      // Cuts at the last closing bracket and semicolon, since a script's name or warning could
      // hold the same two characters inside a JSON string.
      return json::parse(rest.substr(0, rest.rfind(");")));
    }
    ADD_FAILURE() << "the UI page was never handed the list";
    return json();
  }

  json last_list_after_ask() {
    send({{"cmd", "userscriptsCatalog"}, {"act", "installed"}});
    return last_list();
  }

  // Gives a null json when no row has the name, which the removal test uses as its proof of
  // absence.
  json item_named(const json& list, const std::string& name) {
    for (const auto& item : list["items"])
      if (item["name"] == name) return item;
    return json();
  }
};

TEST_F(InstalledList, ThePanelGetsTheFolderSortedByName) {
  start_with({{"b.user.js", script("beta")}, {"a.user.js", script("Гамма")}, {"c.user.js", script("Alpha")}});
  send({{"cmd", "userscriptsCatalog"}, {"act", "installed"}});
  const json list = last_list();
  std::vector<std::string> ours;
  for (const auto& item : list["items"]) {
    const std::string file = item["file"];
    // The list may hold rows that are not from this folder, so only files with the test's ending
    // are compared by order.
    if (file.ends_with(".user.js")) ours.push_back(item["name"]);
  }
  // By file name the order would be Гамма, beta, Alpha, the exact reverse, so this result can only
  // come from sorting by name.
  EXPECT_EQ(ours, (std::vector<std::string>{"Alpha", "beta", "Гамма"}));
  EXPECT_EQ(list["count"], list["items"].size());
  const json alpha = item_named(list, "Alpha");
  EXPECT_EQ(alpha["author"], "Автор");
  EXPECT_EQ(alpha["source"], "file");
  EXPECT_EQ(alpha["enabled"], true);
  const json vm = state::build_ui_state(app(), app().bridge, {});
  EXPECT_EQ(vm["userscriptsInstalled"], list["count"]);
}

TEST_F(InstalledList, TheActivePagesScriptsReachTheViewModel) {
  start_with({{"on.user.js", script("Включённый")}, {"off.user.js", script("Альфа")},
              {"other.user.js", "// ==UserScript==\n// @name Чужой\n// @match https://b.test/*\n// ==/UserScript==\n"}});
  // A toggle without "enabled" switches the script off, which leaves one enabled and one disabled
  // script for a.test.
  send({{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", item_named(last_list_after_ask(), "Альфа")["id"]}});
  (void)open_tab("https://a.test/page");
  const json site = state::build_ui_state(app(), app().bridge, {})["userscriptsSite"];
  std::vector<std::string> ours;
  for (const auto& item : site["scripts"]) {
    // The author picks out the test's own rows; the script for b.test has no author line and is
    // checked by name instead.
    if (item["author"] == "Автор") ours.push_back(item["name"]);
    EXPECT_NE(item["name"], "Чужой");
    EXPECT_EQ(item["menu"], json::array());
  }
  // Enabled first: the disabled one comes last although its name sorts first.
  EXPECT_EQ(ours, (std::vector<std::string>{"Включённый", "Альфа"}));
  EXPECT_EQ(site["total"], site["scripts"].size());
  // The total includes the disabled script and the count leaves it out: with just these two rows,
  // 2 and 1.
  EXPECT_EQ(site["count"], site["total"].get<int>() - 1);
}

TEST_F(InstalledList, SwitchingOffAndRemovingChangeDiskAndAnswer) {
  start_with({{"s.user.js", script("Switch")}});
  send({{"cmd", "userscriptsCatalog"}, {"act", "installed"}});
  const std::string id = item_named(last_list(), "Switch")["id"];
  // Builds the view model anew on each call, so every use sees the state after the last command.
  // Later checks compare with the first value, not a fixed number, so other enabled scripts do not
  // matter.
  const auto enabled_count = [&] { return state::build_ui_state(app(), app().bridge, {})["userscriptsEnabledCount"]; };
  const json before = enabled_count();

  send({{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", id}});  // no "enabled": off
  EXPECT_EQ(app().status, "Скрипт выключен.");
  // No list is asked for here: the toggle itself must have pushed one, as the earlier list still
  // said true.
  EXPECT_EQ(item_named(last_list(), "Switch")["enabled"], false);
  EXPECT_EQ(enabled_count(), before.get<int>() - 1);

  send({{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", id}, {"enabled", true}});
  EXPECT_EQ(app().status, "Скрипт включён.");
  EXPECT_EQ(item_named(last_list(), "Switch")["enabled"], true);

  send({{"cmd", "userscriptsCatalog"}, {"act", "remove"}, {"id", id}});
  EXPECT_EQ(app().status, "Скрипт удалён.");
  EXPECT_FALSE(std::filesystem::exists(folder() / "s.user.js"));
  EXPECT_TRUE(item_named(last_list(), "Switch").is_null());

  // Unknown ids fail with a text, and the list is pushed all the same.
  const std::size_t calls = ui_record().calls.size();
  // The id was valid until the removal above, so both actions now meet an id that no longer
  // exists.
  for (const char* act : {"toggle", "remove"}) {
    send({{"cmd", "userscriptsCatalog"}, {"act", act}, {"id", id}});
    EXPECT_EQ(app().status, "скрипт не найден") << act;
  }
  EXPECT_GT(ui_record().calls.size(), calls);
}

}  // namespace
}  // namespace lumra::app
