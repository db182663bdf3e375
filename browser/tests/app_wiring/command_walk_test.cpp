// Every command name of the UI page, sent through the App's one handler on
// the fake backend, does something a person could see: it changes the App's
// state or what the web views and the window were told, pushes a status, or
// is listed as not built yet and says so. A command that does none of these
// was routed to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_fixture.hpp"
#include "app/command/command.hpp"
#include "app/command/command_table.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/state/view_model.hpp"
#include "base/log.hpp"
#include "app/tabs/tab_list.hpp"
#include "platform/system/fake/fake_processes.hpp"
#include "platform/view_extras/fake_page_dialogs.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/meta.hpp"
#include "vault/never_list.hpp"
#include "vault/passwords_db.hpp"

namespace lumra::app {
namespace {

using chrome::table::Kind;
using chrome::table::Need;
using nlohmann::json;

class CommandWalk : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    seed();
  }

  // A fresh App with two tabs (the first in a group), a closed tab, two
  // bookmarks, a finished download, a non-default look and an open panel.
  void seed() {
    make_app();
    // No update check leaves the machine: the feed is a closed local port.
    app().update.feed_url = "http://127.0.0.1:9/";
    app().store.settings.adblock_rules_url = "https://127.0.0.1:9/rules.json";
    app().protection.easylist_url = "https://127.0.0.1:9/easylist/easylist.txt";
    first = open_tab("https://a.test/one");
    const std::uint64_t closed = open_tab("https://c.test/closed");
    second = open_tab("https://b.test/two");
    commands::handle_chrome_command(app(), json{{"cmd", "closeTab"}, {"id", closed}}.dump());
    app().tabs.list.front().group = "grp";
    app().store.bookmarks = {{.url = "https://a.test/one", .title = "A"}, {.url = "https://b.test/two", .title = "B"}};
    app().store.settings.theme = "amoled";
    app().downloads.list.push_back({.id = 7, .url = "https://d.test/f.zip", .name = "f.zip", .path = "/tmp/f.zip",
                                    .state = "completed"});
    app().ui.open_panel = "history";
  }

  // Everything a command could change that a person would meet.
  std::string snapshot() {
    json s;
    s["vm"] = state::build_ui_state(app(), app().bridge, {});
    s["status"] = app().status;
    s["ready"] = app().ui.ready;
    s["ctx"] = app().ui.context_menu_shown;
    // The panel's search and pages, whose rows the push sends.
    const auto& lists = app().bridge.lists;
    s["lists"] = {lists.bookmarks.query, lists.bookmarks.rows, lists.history.query, lists.history.rows};
    const auto& layout = app().tabs.layout;
    s["overlays"] = {layout.suggest_rect.has_value(), layout.panel_rect.has_value(), layout.tab_card_rect.has_value(),
                     layout.dom_overlay_rect.has_value(), layout.tab_menu.value_or(0)};
    s["fullbar"] = app().tabs.layout.fullbar_open;
    s["window"] = window().calls();
    json views_seen = json::array();
    for (std::uint64_t id : views().view_ids()) {
      json calls = json::array();
      for (const std::string& call : views().record(id).calls)
        if (!call.starts_with("script page window.render")) calls.push_back(call);
      views_seen.push_back(calls);
    }
    s["views"] = views_seen;
    s["focused"] = views().focused().value_or(0);
    s["posted"] = posted().size();
    return s.dump();
  }

  // A message with every required member, from the row table.
  json message_for(std::string_view name) {
    json m{{"cmd", name}};
    const auto* spec = chrome::table::find_command(name);
    for (const auto& member : spec->members) {
      if (member.need == Need::optional) continue;
      switch (member.kind) {
        case Kind::count: m[std::string(member.name)] = first; break;
        case Kind::signed_int: m[std::string(member.name)] = 1; break;
        case Kind::real: m[std::string(member.name)] = 0.4; break;
        case Kind::flag:
        case Kind::true_only: m[std::string(member.name)] = true; break;
        case Kind::array: m[std::string(member.name)] = json::array(); break;
        case Kind::any: m[std::string(member.name)] = nullptr; break;
        case Kind::text: m[std::string(member.name)] = "x"; break;
      }
    }
    return m;
  }

  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

// An installed userscript on the first tab's site, with the id a picked
// menu command names.
constexpr const char* kMenuScript =
    "// ==UserScript==\n// @name Меню\n// @namespace walk\n// @match https://b.test/*\n"
    "// @grant GM_registerMenuCommand\n// ==/UserScript==\n";
std::string menu_script_id() { return userscripts::parse_userscript_meta(kMenuScript, "menu.user.js", true).id; }

// Members that make a command act on the seeded state; the rest take the
// required members from the table.
std::map<std::string, json> overrides(std::uint64_t first, std::uint64_t second) {
  const json rect = {{"open", true}, {"x", 1}, {"y", 2}, {"w", 30}, {"h", 40}};
  return {
      {"selectTab", {{"id", first}}},
      {"pageDialog", {{"tab", second}, {"serial", 1}}},
      {"moveTab", {{"id", first}, {"index", 1}}},
      {"closeTabsRight", {{"id", first}}},
      {"discardOthers", {{"id", second}}},
      {"tabGroup", {{"id", second}, {"name", "g"}}},
      {"groupRename", {{"old", "grp"}, {"name", "new"}}},
      {"groupClear", {{"name", "grp"}}},
      {"groupClose", {{"name", "grp"}}},
      {"groupCollapse", {{"name", "grp"}}},
      {"groupFocus", {{"name", "grp"}}},
      {"groupNewTab", {{"name", "grp"}}},
      {"groupUngroup", {{"name", "grp"}}},
      {"navigate", {{"text", "docs.test"}}},
      {"delBookmark", {{"url", "https://a.test/one"}}},
      {"editBookmark", {{"url", "https://a.test/one"}, {"title", "Renamed"}}},
      {"reorderBookmark", {{"from", "https://b.test/two"}, {"to", "https://a.test/one"}}},
      {"set", {{"key", "theme"}, {"value", "light"}}},
      {"toggle", {{"name", "glow"}}},
      {"resetSection", {{"section", "look"}}},
      {"panel", {{"name", "bookmarks"}}},
      {"listView", {{"list", "history"}, {"query", "one"}, {"rows", 200}}},
      {"tabMenu", {{"id", second}}},
      {"tabCard", rect},
      {"panelRect", rect},
      {"suggest", rect},
      {"domOverlay", {{"rect", {1, 2, 30, 40}}}},
      {"fullbar", {{"open", true}}},
      {"windowResize", {{"edge", "left"}}},
      {"download", {{"id", 7}, {"action", "clear"}}},
      {"vpn", {{"action", "country"}, {"value", "DE"}}},
      {"sitePerm", {{"name", "cam"}, {"on", true}}},
      {"clear", {{"what", "cache"}}},
      {"userscriptsCatalog", {{"act", "list"}}},
      {"userscriptMenu", {{"script", menu_script_id()}, {"id", "m1"}}},
      {"ctxAct", {{"act", "copy"}}},
      {"key", {{"combo", "ctrl+t"}}},
      {"zoom", {{"delta", 0.1}}},
      {"aiSend", {{"text", "x"}}},
      {"themeApply", {{"name", "work"}}},
      {"themeRename", {{"old", "work"}, {"name", "Play"}}},
      {"openProfile", {{"id", "default"}}},
      {"switchProfile", {{"id", "default"}}},
      {"addProfile", {{"name", "Walk"}}},
      {"editProfile", {{"id", "default"}, {"name", "Main"}}},
      {"deleteProfile", {{"id", "gone"}}},
      {"spaceRename", {{"name", "Новое"}}},
      {"setOpen", {{"name", "S"}}},
      {"setRename", {{"old", "S"}, {"name", "T"}}},
      {"vaultDeleteMany", {{"ids", {first}}}},
      {"vaultNeverAdd", {{"origin", "a.test"}}},
      {"vaultNeverRemove", {{"origin", "https://never.test"}}},
  };
}

settings::ThemeProfile saved_look(std::string name) {
  settings::ThemeProfile look = settings::default_theme_profile();
  look.name = std::move(name);
  look.accent = "#102030";
  return look;
}

// State a command needs before it can act at all.
std::map<std::string, std::function<void(App&)>> preparations() {
  // The active tab split; a workspace whose id is the first tab's (the id
  // the walk sends); a saved set named "S".
  const auto split = [](App& app) { app.tabs.list[app.tabs.active].right_pane = RightPane{.url = "https://r.test/"}; };
  const auto space = [](App& app) {
    app.store.workspaces = {{.id = app.tabs.list.front().id, .name = "W", .icon = "star"}};
  };
  const auto set = [](App& app) {
    storage::SessionTab tab;
    tab.url = "https://s.test/";
    app.store.saved_sets = {{.name = "S", .tabs = {tab}}};
  };
  // A pending offer to save a login, made at the clock's start: its serial
  // is 1, the number the walk sends.
  const auto offer = [](App& app) {
    ASSERT_TRUE(vault::write_vault_entries(storage::current_profile_dir(), vault::VaultState{}));
    app.passwords.vault = vault::VaultState{};
    SavePrompt prompt;
    prompt.view_id = app.tabs.list.front().id;
    prompt.origin = "https://a.test";
    prompt.username = "ann";
    prompt.password = "offered";
    app.passwords.save_prompt = prompt;
  };
  return {
      {"vaultPromptSave", offer},
      {"vaultPromptNever", offer},
      {"vaultPromptDismiss", offer},
      {"splitSwap", split},
      {"splitClose", split},
      {"splitRatio", split},
      {"spaceOpen", space},
      {"spaceRename", space},
      {"spaceIcon", space},
      {"setOpen", set},
      {"setRename", set},
      {"tabMenuClose", [](App& app) { app.tabs.layout.tab_menu = app.tabs.list.front().id; }},
      // The active page's script registered "m1" there, and its runtime spoke up.
      {"userscriptMenu",
       [](App& app) {
         std::filesystem::create_directories(app.userscripts->dir());
         testing::write_file(app.userscripts->dir() / "menu.user.js", kMenuScript);
         app.userscripts->reload();
         const userscripts::GmView page{app.tabs.list[app.tabs.active].id, false};
         app.scripts.gm_menus[page] = {{menu_script_id(), "m1", "Команда"}};
         app.scripts.gm_runtime_views.insert(page);
       }},
      {"downloadBubbleClose", [](App& app) { app.downloads.bubble = 7; }},
      {"ctxClose", [](App& app) { app.ui.context_menu_shown = true; }},
      {"fullbar", [](App& app) { app.tabs.layout.window_fullscreen = true; }},
      {"restoreSession", [](App& app) { app.rescue.tabs = {{.url = "https://r.test/"}}; }},
      {"dismissRecovery",
       [](App& app) {
         app.rescue = {{{.url = "https://r.test/"}}, 0, 1, true};
         app.ui.open_panel = "recovered";
       }},
      // The question goes to a closed local port, never outside.
      {"aiSend",
       [](App& app) {
         app.store.settings.ai_endpoint = "http://127.0.0.1:9/v1";
         app.store.settings.ai_model_custom = "m";
       }},
      {"themeApply", [](App& app) { app.store.themes = {saved_look("Work")}; }},
      {"themeRename", [](App& app) { app.store.themes = {saved_look("Work")}; }},
      {"openGuest",
       [](App& app) {
         auto processes = std::make_unique<platform::system::fake::FakeProcesses>();
         processes->set_own_executable("/opt/lumra/lumra");
         app.system.processes = std::move(processes);
       }},
      // A removed login waiting for undo; an open vault showing a password;
      // a vault database with one site on the never list.
      {"vaultUndo",
       [](App& app) {
         vault::VaultEntry entry;
         entry.id = 1;
         entry.origin = "https://a.test";
         app.passwords.deleted = {entry};
       }},
      // A page's question over the active tab, which the answer ends.
      {"pageDialog",
       [](App& app) {
         auto owned = std::make_unique<platform::fake::FakePageDialogs>();
         auto* dialogs = owned.get();
         (void)platform::install_page_dialogs(std::move(owned));
         Tab* tab = tabs::active_tab(app.tabs);
         ASSERT_TRUE(tab != nullptr && tab->webview);
         dialogs->attach(*tab->webview);
         const auto serial = dialogs->ask(
             tab->webview->id(), platform::PageDialog{0, platform::PageDialogKind::confirm, "Уйти?", "", "https://b.test/", false});
         ASSERT_EQ(serial, 1u);
       }},
      // The passwords panel shows the revealed password that the command hides.
      {"vaultHide",
       [](App& app) {
         app.ui.open_panel = "passwords";
         vault::VaultEntry entry;
         entry.id = 1;
         entry.origin = "https://a.test";
         entry.password = "shown";
         app.passwords.vault = vault::VaultState{.entries = {entry}, .key = {}, .has_master = false};
         app.passwords.revealed_password = RevealedPassword{"shown", app.now(), 1};
       }},
      {"vaultNeverRemove",
       [](App& app) {
         const auto dir = storage::current_profile_dir();
         ASSERT_TRUE(vault::write_vault_entries(dir, vault::VaultState{}));
         ASSERT_TRUE(vault::add_never_site(dir, "https://never.test"));
         app.passwords.never_sites = vault::load_never_sites(dir);
       }},
      {"openUpdate",
       [](App& app) {
         ReleaseInfo release;
         release.tag = "v9.0.0";
         release.page_url = "https://releases.test/v9";
         app.update.update = release;
       }},
  };
}

TEST_F(CommandWalk, EveryCommandActsPushesAStatusOrSaysItIsNotBuilt) {
  const auto extra = overrides(first, second);
  const auto prepare = preparations();
  for (const auto& spec : chrome::table::commands()) {
    const std::string name(spec.name);
    // Each command meets the same seeded App.
    seed();
    json message = message_for(name);
    if (auto it = extra.find(name); it != extra.end()) message.update(it->second);
    if (auto it = prepare.find(name); it != prepare.end()) it->second(app());
    const std::string before = snapshot();
    commands::handle_chrome_command(app(), message.dump());
    const std::string command = spec.alias_of.empty() ? name : std::string(spec.alias_of);
    if (commands::is_not_built(command)) {
      EXPECT_EQ(app().status, commands::not_built_status(command)) << name;
    } else {
      EXPECT_TRUE(snapshot() != before) << name << " did nothing: " << message.dump();
      EXPECT_NE(app().status, commands::not_built_status(command)) << name << " reached no owner";
    }
  }
}

TEST_F(CommandWalk, TheNotBuiltListNamesOnlyRealCommandsOnce) {
  std::set<std::string_view> seen;
  for (std::string_view name : commands::not_built_commands()) {
    EXPECT_NE(chrome::table::find_command(name), nullptr) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
}

TEST_F(CommandWalk, ANotBuiltCommandAnswersWithAStatusAndALogLine) {
  // Whatever is still listed; an empty list has nothing to answer for.
  for (std::string_view name : commands::not_built_commands()) {
    const std::string command(name);
    commands::handle_chrome_command(app(), message_for(command).dump());
    EXPECT_EQ(app().status, "Пока недоступно: " + command);
    const std::string render = ui_record().calls.back();
    EXPECT_NE(render.find("Пока недоступно: " + command), std::string::npos) << command;
  }
}

TEST_F(CommandWalk, ASearchTypedInTheAddressBarGoesToTheChosenEngine) {
  commands::handle_chrome_command(app(), R"({"cmd": "navigate", "text": "hello world"})");
  const Tab& tab = app().tabs.list.at(app().tabs.active);
  EXPECT_EQ(tab.url, "https://www.google.com/search?q=hello+world");
  EXPECT_EQ(tab.title, "Поиск: hello world");
  EXPECT_FALSE(tab.search_query.has_value());
}

TEST_F(CommandWalk, TheCloseButtonAsksFirstWithTwoTabsAndQuitsWithOne) {
  (void)posted();
  commands::handle_chrome_command(app(), R"({"cmd": "windowClose"})");
  EXPECT_EQ(app().ui.open_panel, "close");
  EXPECT_TRUE(posted().empty());
  commands::handle_chrome_command(app(), json{{"cmd", "closeTab"}, {"id", first}}.dump());
  commands::handle_chrome_command(app(), R"({"cmd": "windowClose"})");
  const auto events = posted();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const AppEvent& e) { return std::holds_alternative<QuitRequested>(e); }));
}

TEST_F(CommandWalk, MalformedAndUnknownMessagesAreDroppedWithoutATrace) {
  const std::string before = snapshot();
  for (const char* text : {"not json", R"(["closeTab"])", R"({"cmd": "CloseTab"})", R"({"cmd": " closeTab"})",
                           R"({"cmd": "closeTab"} x)", "{}", R"({"cmd": "selectTab"})"}) {
    commands::handle_chrome_command(app(), text);
  }
  EXPECT_TRUE(snapshot() == before);
}

}  // namespace
}  // namespace lumra::app
