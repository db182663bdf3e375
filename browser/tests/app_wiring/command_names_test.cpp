// The UI page's whole vocabulary, written out here once by hand: every
// command name and every second name of `vpn`, `userscriptsCatalog`, `warp`
// and `toggle`. Each must be known to the handler, and each must reach an
// owner or be listed as not built yet; a list entry that is no command of
// the page is stale. The hand-written list is the point: a name dropped from
// the handler's table, misspelt there, or routed to nobody fails by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/command/command_table.hpp"
#include "app/state/view_model.hpp"
#include "base/log.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

using chrome::table::Kind;
using chrome::table::Need;
using nlohmann::json;

// Every command name the UI page may send, by area.
constexpr std::string_view kCommands[] = {
    // tabs and pages
    "newTab", "newIncognito", "closeTab", "selectTab", "cycleTab", "moveTab", "pinTab", "dupTab", "muteTab",
    "reloadTab", "reload", "back", "forward", "home", "navigate", "closeOtherTabs", "closeTabsRight", "reopenTab",
    "restoreSession", "discardTab", "discardOthers", "discardIdle", "msDiscardAll", "msExceptionTab", "msApplyRec",
    "killTabProcess", "zoom", "reader", "findInPage", "copyLinks", "copySelection", "translate", "qr", "screenshot",
    "savePage",
    // window, panels and overlays
    "panel", "listView", "music", "closeDownloads", "devtools", "downloadBubbleClose", "tabMenu", "tabMenuClose", "tabCard",
    "panelRect", "suggest", "domOverlay", "fullbar", "ctxAct", "ctxClose", "focusBar", "focusPage", "plowNow",
    "windowMin", "windowMax", "windowFull", "windowClose", "windowDrag", "quit",
    // groups, split view, workspaces, tab sets and bookmarks
    "tabGroup", "groupRename", "groupClear", "groupClose", "groupCollapse", "groupFocus", "groupNewTab",
    "groupUngroup", "splitOpen", "splitSwap", "splitClose", "splitRatio", "spaceNew", "spaceOpen", "spaceSave",
    "spaceRename", "spaceDelete", "spaceIcon", "setSave", "setOpen", "setRename", "setDelete", "bookmark",
    "delBookmark", "editBookmark", "reorderBookmark",
    // settings, looks, profiles and updates
    "set", "toggle", "reset", "resetSection", "themeSave", "themeApply", "themeDelete", "themeExport", "themeImport",
    "themeReset", "themePreset", "openProfile", "switchProfile", "addProfile", "editProfile", "deleteProfile",
    "openGuest", "checkUpdate", "openUpdate",
    // passwords
    "vaultCreate", "vaultUnlock", "vaultLock", "vaultReset", "vaultSave", "vaultDelete", "vaultDeleteMany",
    "vaultUndo", "vaultReveal", "vaultHide", "vaultCopied", "vaultFill", "vaultFillCurrent", "vaultExport", "vaultExportCsv",
    "vaultImport", "vaultImportCsv", "vaultSetMaster", "vaultChangeMaster", "vaultRemoveMaster", "vaultNeverAdd",
    "vaultNeverRemove", "vaultBreachCheck", "importPasswords", "vaultPromptSave", "vaultPromptNever", "vaultPromptDismiss",
    "vaultGenerate",
    // privacy, protection and ad blocking
    "clear", "clearHistory", "cleanNow", "cleanUsage", "clearSite", "checkSite", "siteProtect", "siteYoutube",
    "sitePerm", "adblockCheck", "adblockEasyList", "adblockImport", "adblockReport",
    // userscripts
    "userscripts", "userscriptMenu", "userscriptsCatalog",
    // network and the music proxy
    "vpn", "warp", "warpCheck", "warpInstall", "warpOpen", "proxy", "proxyTest",
    // import, backup and sync
    "importScan", "importRun", "backupExport", "backupImport", "syncNow", "syncPick",
    // the assistant and downloads
    "aiSend", "aiContext", "aiClear", "aiClearContext", "download", "dlFolder",
};

constexpr std::string_view kVpnActions[] = {"off",     "tor",       "warp",      "proxy",      "check",
                                            "country", "torPath",   "proxySave", "torRestart", "privateTor"};

// The acts that start a worker talking to the catalog site are only looked
// up: running them here would leave the machine.
constexpr std::string_view kCatalogActsOnline[] = {"refresh", "prepare", "download"};
constexpr std::string_view kCatalogActs[] = {"list",   "install", "cancel",    "toggle",
                                             "remove", "installed", "folder", "open"};

// The panel names the page asks for.
constexpr std::string_view kPanelNames[] = {
    "about", "adblock", "ai",      "backup",   "bookmarks", "clean", "custom",      "downloads", "extensions", "groups",
    "history", "import", "menu",   "monitor",  "music",     "passwords", "performance", "profile", "pwmenu",    "sets",
    "settings", "shield", "spaces", "tabs",    "tasks",     "translate", "vpn",       "warp",
};

// "check" and what the network panel's buttons send.
constexpr std::string_view kWarpActions[] = {"check", "connect", "disconnect", "reconnect"};

constexpr std::string_view kToggleSwitches[] = {
    "addressRow", "aiOn", "aiSave", "anim", "autoClean", "bookmarksBar", "cleanCache", "cleanCookies",
    "cleanHistory", "closeWarn", "countdownOn", "decorSettle", "energySaver", "fireworksOn", "frostOn", "glow",
    "keepPinned", "lazyTabs", "minimizeKeepMedia", "minimizePlaceholder", "mouseGestures", "msHoverCards",
    "ntpSearchRing", "ntpSettle", "panelLeft", "particlesAutoOptimize", "particlesFocusDim", "particlesMixed",
    "particlesNewyearChrome", "particlesNewyearPages", "particlesPauseBattery", "particlesPauseMinimized",
    "particlesPauseSettings", "passwordAutofill", "passwordAutofillSingle", "passwordBreachCheck",
    "passwordGenerator", "passwordPrivateFill", "passwordSaveOffer", "passwordSubdomains", "plowOn",
    "redirectGuard", "snow", "tabMetrics", "toolbarHidden", "treeGarland", "treeGifts", "treeOn", "treeSnow",
    "treeStar", "userscriptsCatalogSleazy", "userscriptsCookies", "userscriptsEnabled", "userscriptsPrivate",
    "warpAuto", "winterAuto", "winterOn", "youtubeBlockAds",
    // short names, and the pair switch
    "adblockRulesAuto", "allowMultiDl", "bg", "bkBookmarks", "bkHistory", "bkReplace", "bkSession", "bkSets",
    "bkSettings", "bkSpaces", "dlGuard", "hw", "memSaver", "permCam", "permGeo", "permMic", "permNotif",
    "protection", "restore", "particles",
};

bool listed(std::span<const std::string_view> list, std::string_view name) {
  return std::ranges::find(list, name) != list.end();
}

class CommandNames : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // One log for the process, set before any worker runs and never taken
    // back: a worker of an earlier App may still be writing to it.
    static const bool logging = [] {
      base::reset_log_path_for_testing();
      return base::set_log_path(log_path());
    }();
    ASSERT_TRUE(logging);
    // No program on the search path: nothing a command looks up (Tor, the
    // WARP client, a file manager) is started by this test. Set once, before
    // any worker runs, and left so: workers read the environment.
    static const bool emptied = [] { return ::setenv("PATH", "/nonexistent-walk-path", 1) == 0; }();
    ASSERT_TRUE(emptied);
  }

  // A fresh App whose every outside address is a closed local port.
  void fresh_app() {
    make_app();
    app().update.feed_url = "http://127.0.0.1:9/";
    app().store.settings.adblock_rules_url = "https://127.0.0.1:9/rules.json";
    app().protection.easylist_url = "https://127.0.0.1:9/easylist/easylist.txt";
    app().store.settings.ai_endpoint = "http://127.0.0.1:9/v1";
    app().store.settings.ai_model_custom = "m";
    open_tab("https://a.test/one");
    (void)std::ofstream(log_path(), std::ios::trunc);
  }

  static std::filesystem::path log_path() {
    static const testing::TempDir* dir = new testing::TempDir();
    return dir->path() / "walk.log";
  }

  static std::string log_text() {
    std::ifstream in(log_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every required member of a row, filled in by its kind.
  static void fill_required(json& m, const std::vector<chrome::table::MemberSpec>& members) {
    for (const auto& member : members) {
      if (member.need == Need::optional) continue;
      const std::string key(member.name);
      if (m.contains(key)) continue;
      switch (member.kind) {
        case Kind::count: m[key] = 1; break;
        case Kind::signed_int: m[key] = 1; break;
        case Kind::real: m[key] = 0.5; break;
        case Kind::flag:
        case Kind::true_only: m[key] = true; break;
        case Kind::array: m[key] = json::array(); break;
        case Kind::any: m[key] = nullptr; break;
        case Kind::text: m[key] = "x"; break;
      }
    }
  }

  static json message_for(std::string_view name) {
    json m{{"cmd", name}};
    if (const auto* spec = chrome::table::find_command(name)) fill_required(m, spec->members);
    return m;
  }

  // What a person could meet: the view model, the status, what the web
  // views and the window were told, the events posted and the log.
  std::string seen() {
    json s;
    s["vm"] = state::build_ui_state(app(), app().bridge, {});
    s["status"] = app().status;
    s["window"] = window().calls();
    json views_seen = json::array();
    for (std::uint64_t id : views().view_ids()) views_seen.push_back(views().record(id).calls);
    s["views"] = views_seen;
    s["posted"] = posted().size();
    s["log"] = log_text();
    return s.dump();
  }

  // What the App answered to one message: empty when it reached an owner,
  // else why not.
  std::string not_reached(const json& message) {
    fresh_app();
    (void)posted();
    const std::string before = seen();
    commands::handle_chrome_command(app(), message.dump());
    changed_ = seen() != before;
    const std::string log = log_text();
    std::string why;
    if (app().status.starts_with("Пока недоступно")) why += "status \"" + app().status + "\"; ";
    if (log.find("ещё не поддерживается") != std::string::npos) why += "log: not supported; ";
    if (log.find("команда без обработчика") != std::string::npos) why += "log: no handler; ";
    return why;
  }

 protected:
  bool changed_ = false;  // the last message left something a person meets
};

TEST_F(CommandNames, TheHandlerKnowsEveryNameOfThePage) {
  std::set<std::string_view> seen;
  for (std::string_view name : kCommands) {
    EXPECT_TRUE(seen.insert(name).second) << "listed twice here: " << name;
    EXPECT_NE(chrome::table::find_command(name), nullptr) << "unknown to the handler: " << name;
  }
  for (const auto& [alias, target] : {std::pair{"switchProfile", "openProfile"}, std::pair{"vaultExportCsv", "vaultExport"},
                                      std::pair{"vaultImportCsv", "vaultImport"}}) {
    const auto* spec = chrome::table::find_command(alias);
    ASSERT_NE(spec, nullptr) << alias;
    EXPECT_EQ(spec->alias_of, target) << alias;
  }
  for (std::string_view action : kVpnActions)
    EXPECT_NE(chrome::table::find_sub("vpn", action), nullptr) << "unknown to the handler: vpn " << action;
  for (std::span<const std::string_view> acts : {std::span<const std::string_view>(kCatalogActs),
                                                 std::span<const std::string_view>(kCatalogActsOnline)})
    for (std::string_view act : acts)
      EXPECT_NE(chrome::table::find_sub("userscriptsCatalog", act), nullptr)
          << "unknown to the handler: userscriptsCatalog " << act;
  for (std::string_view name : kToggleSwitches)
    EXPECT_TRUE(chrome::table::is_toggle_switch(name)) << "unknown switch: " << name;
  // A second name differing only in case is another name.
  EXPECT_EQ(chrome::table::find_sub("vpn", "Tor"), nullptr);
  EXPECT_FALSE(chrome::table::is_toggle_switch("Glow"));
}

TEST_F(CommandNames, EveryNameReachesAnOwnerOrIsListedAsNotBuilt) {
  for (std::string_view name : kCommands) {
    json message = message_for(name);
    // The second names that reach an owner without a worker of their own.
    if (name == "userscriptsCatalog") message["act"] = "installed";
    if (name == "vpn") message["action"] = "country";
    const auto* spec = chrome::table::find_command(name);
    const std::string command(spec != nullptr && !spec->alias_of.empty() ? spec->alias_of : name);
    const std::string why = not_reached(message);
    if (commands::is_not_built(command)) {
      EXPECT_EQ(app().status, commands::not_built_status(command)) << name;
    } else {
      EXPECT_EQ(why, "") << name << " reached no owner: " << message.dump();
    }
  }
}

TEST_F(CommandNames, EverySecondNameReachesAnOwner) {
  const auto walk = [&](std::string_view command, std::string_view member, std::string_view sub) {
    json message{{"cmd", command}, {std::string(member), sub}};
    // A message short of a required member is dropped unseen, which would
    // pass for an answer.
    if (const auto* row = chrome::table::find_sub(command, sub)) fill_required(message, row->members);
    // Dismissing an install prompt changes nothing a user sees: the walk
    // gives it a prompt to drop and checks that it went.
    const bool dismiss = command == "userscriptsCatalog" && sub == "cancel";
    if (dismiss) {
      app().scripts.install_prompts["walk-token"] = InstallCandidate{};
      message["token"] = "walk-token";
    }
    const std::string why = not_reached(message);
    if (dismiss) {
      EXPECT_FALSE(app().scripts.install_prompts.contains("walk-token")) << message.dump();
    } else {
      // An owner that ignores the second name as unknown leaves no trace.
      EXPECT_TRUE(!why.empty() || changed_) << message.dump() << " did nothing";
    }
    if (!why.empty()) ADD_FAILURE() << command << " " << sub << " reached no owner: " << why;
  };
  for (std::string_view action : kVpnActions) walk("vpn", "action", action);
  for (std::string_view act : kCatalogActs) walk("userscriptsCatalog", "act", act);
  for (std::string_view action : kWarpActions) walk("warp", "action", action);
}

TEST_F(CommandNames, EveryPanelNameOpensThatPanel) {
  for (std::string_view name : kPanelNames) {
    const std::string why = not_reached(json{{"cmd", "panel"}, {"name", name}});
    EXPECT_EQ(why, "") << name;
    EXPECT_EQ(app().ui.open_panel.value_or(""), name);
  }
}

TEST_F(CommandNames, TheNotBuiltTableHoldsOnlyNamesOfThePage) {
  for (std::string_view name : commands::not_built_commands())
    EXPECT_TRUE(listed(kCommands, name)) << "stale not-built entry: " << name;
}

}  // namespace
}  // namespace lumra::app
