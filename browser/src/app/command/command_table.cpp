/*
 * Holds the command vocabulary of the UI page as constant data and answers lookups in it: which
 * commands exist, which members each one takes, and which second names are accepted. The parser
 * asks find_command for a row, asks again when that row is an alias, and for a listed second name
 * turns to is_toggle_switch for "toggle" or to find_sub for other commands. The command and
 * second-name tables are built on first use and never change afterwards, so no setup call is
 * needed. Returned pointers and references lead into that static data; callers borrow them and
 * must not free them.
 */
#include "app/command/command_table.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace lumra::app::chrome::table {
namespace {

// The switches of "toggle": each names one boolean setting ("particles"
// stands for the pair particles and snow).
constexpr std::array<std::string_view, 78> kToggleSwitches = {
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
    // Short names of longer settings.
    "adblockRulesAuto", "allowMultiDl", "bg", "bkBookmarks", "bkHistory", "bkReplace", "bkSession", "bkSets",
    "bkSettings", "bkSpaces", "dlGuard", "hw", "memSaver", "permCam", "permGeo", "permMic", "permNotif",
    "protection", "restore",
    // The pair.
    "particles"};

// A member is written as name, kind, need, then optionally a default and the name of a member to
// borrow from. The need and the default together decide what a handler sees when the page leaves
// the member out. Take `id`: selectTab requires it, so the message is dropped; closeTab has it
// optional without a default, so the command arrives with no `id` entry; discardTab gives "0", so
// count("id") returns 0. Adding or removing a default therefore changes what the handler can
// distinguish, not just a value.
std::vector<CommandSpec> build_commands() {
  // Defaults are text whatever the kind, and fallback_of converts them: "1" for the signed `delta`
  // of cycleTab becomes the number 1. A number that does not parse would silently become 0. In
  // editBookmark, `url` must stay ahead of `newUrl`, which borrows from it, and the std::nullopt
  // there only fills the place of the default. A sub_member must name a text member of the same
  // row, because the second name is read from the members already collected. An alias row needs no
  // members: those of its target are used, as is the target's owner.
  return {
      {.name = "ready", .owner = Owner::bridge},
      {.name = "closePanel", .owner = Owner::bridge},
      {.name = "dismissRecovery", .owner = Owner::bridge},
      {.name = "newTab", .owner = Owner::tabs, .members = {{"url", Kind::text, Need::optional}, {"after", Kind::count, Need::optional}}},
      {.name = "newIncognito", .owner = Owner::tabs},
      {.name = "closeTab", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::optional}}},
      {.name = "selectTab", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "cycleTab", .owner = Owner::tabs, .members = {{"delta", Kind::signed_int, Need::optional, "1"}}},
      {.name = "moveTab", .owner = Owner::tab_order, .members = {{"id", Kind::count, Need::required}, {"index", Kind::count, Need::required}}},
      {.name = "pinTab", .owner = Owner::tab_order, .members = {{"id", Kind::count, Need::required}}},
      {.name = "dupTab", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "muteTab", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "reloadTab", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "reload", .owner = Owner::tabs},
      {.name = "back", .owner = Owner::tabs},
      {.name = "forward", .owner = Owner::tabs},
      {.name = "home", .owner = Owner::omnibox},
      {.name = "navigate", .owner = Owner::omnibox, .members = {{"text", Kind::text, Need::optional, ""}}},
      {.name = "closeOtherTabs", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "closeTabsRight", .owner = Owner::tabs, .members = {{"id", Kind::count, Need::required}}},
      {.name = "pageDialog", .owner = Owner::tabs, .members = {{"tab", Kind::count, Need::required}, {"serial", Kind::count, Need::required}, {"ok", Kind::flag, Need::optional, "false"}, {"text", Kind::text, Need::optional, ""}, {"password", Kind::text, Need::optional, ""}}},
      {.name = "reopenTab", .owner = Owner::tabs, .members = {{"idx", Kind::count, Need::optional}}},
      {.name = "restoreSession", .owner = Owner::session},
      {.name = "discardTab", .owner = Owner::memory_saver, .members = {{"id", Kind::count, Need::optional, "0"}}},
      {.name = "discardOthers", .owner = Owner::memory_saver, .members = {{"id", Kind::count, Need::optional, "0"}}},
      {.name = "discardIdle", .owner = Owner::memory_saver},
      {.name = "msDiscardAll", .owner = Owner::memory_saver},
      {.name = "msExceptionTab", .owner = Owner::memory_saver, .members = {{"id", Kind::count, Need::optional, "0"}}},
      {.name = "msApplyRec", .owner = Owner::memory_saver},
      {.name = "killTabProcess", .owner = Owner::memory_saver, .members = {{"id", Kind::count, Need::optional, "0"}}},
      {.name = "zoom", .owner = Owner::page_tools, .members = {{"delta", Kind::real, Need::optional, "0"}}},
      {.name = "reader", .owner = Owner::page_tools},
      {.name = "findInPage", .owner = Owner::page_tools},
      {.name = "copyLinks", .owner = Owner::page_tools},
      {.name = "copySelection", .owner = Owner::page_tools},
      {.name = "translate", .owner = Owner::page_tools, .members = {{"lang", Kind::text, Need::optional}}},
      {.name = "qr", .owner = Owner::page_tools},
      {.name = "screenshot", .owner = Owner::capture},
      {.name = "savePage", .owner = Owner::capture},
      {.name = "panel", .owner = Owner::panels, .members = {{"name", Kind::text, Need::optional}}, .sub_rule = SubRule::open, .sub_member = "name"},
      {.name = "listView", .owner = Owner::panels, .members = {{"list", Kind::text, Need::required}, {"query", Kind::text, Need::optional, ""}, {"rows", Kind::count, Need::optional}}},
      {.name = "music", .owner = Owner::panels},
      {.name = "closeDownloads", .owner = Owner::panels},
      {.name = "devtools", .owner = Owner::panels},
      {.name = "downloadBubbleClose", .owner = Owner::panels},
      {.name = "tabMenu", .owner = Owner::panels, .members = {{"id", Kind::count, Need::optional}}},
      {.name = "tabMenuClose", .owner = Owner::panels},
      {.name = "tabCard", .owner = Owner::panels, .members = {{"open", Kind::true_only, Need::optional}, {"x", Kind::real, Need::optional}, {"y", Kind::real, Need::optional}, {"w", Kind::real, Need::optional}, {"h", Kind::real, Need::optional}}},
      {.name = "panelRect", .owner = Owner::panels, .members = {{"open", Kind::true_only, Need::optional}, {"x", Kind::real, Need::optional}, {"y", Kind::real, Need::optional}, {"w", Kind::real, Need::optional}, {"h", Kind::real, Need::optional}}},
      {.name = "suggest", .owner = Owner::panels, .members = {{"open", Kind::true_only, Need::optional}, {"x", Kind::real, Need::optional}, {"y", Kind::real, Need::optional}, {"w", Kind::real, Need::optional}, {"h", Kind::real, Need::optional}}},
      {.name = "domOverlay", .owner = Owner::panels, .members = {{"rect", Kind::array, Need::optional}, {"notice", Kind::flag, Need::optional}}},
      {.name = "fullbar", .owner = Owner::panels, .members = {{"open", Kind::true_only, Need::optional}}},
      {.name = "ctxAct", .owner = Owner::context_menu, .members = {{"act", Kind::text, Need::optional, ""}}, .sub_rule = SubRule::open, .sub_member = "act"},
      {.name = "ctxClose", .owner = Owner::context_menu},
      {.name = "focusBar", .owner = Owner::window},
      {.name = "focusPage", .owner = Owner::window},
      {.name = "plowNow", .owner = Owner::window},
      {.name = "windowMin", .owner = Owner::window},
      {.name = "windowMax", .owner = Owner::window},
      {.name = "windowFull", .owner = Owner::window},
      {.name = "windowClose", .owner = Owner::window},
      {.name = "windowDrag", .owner = Owner::window},
      {.name = "windowResize", .owner = Owner::window, .members = {{"edge", Kind::text, Need::optional, ""}}},
      {.name = "quit", .owner = Owner::window},
      {.name = "key", .owner = Owner::window, .members = {{"combo", Kind::text, Need::required}}},
      {.name = "tabGroup", .owner = Owner::tab_order, .members = {{"id", Kind::count, Need::required}, {"name", Kind::text, Need::optional, ""}}},
      {.name = "groupRename", .owner = Owner::tab_order, .members = {{"old", Kind::text, Need::optional, ""}, {"name", Kind::text, Need::optional, ""}}},
      {.name = "groupClear", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "groupClose", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "groupCollapse", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "groupFocus", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "groupNewTab", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "groupUngroup", .owner = Owner::tab_order, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "splitOpen", .owner = Owner::split, .members = {{"id", Kind::count, Need::optional}, {"url", Kind::text, Need::optional}, {"title", Kind::text, Need::optional}}},
      {.name = "splitSwap", .owner = Owner::split, .members = {{"id", Kind::count, Need::optional}}},
      {.name = "splitClose", .owner = Owner::split, .members = {{"id", Kind::count, Need::optional}}},
      {.name = "splitRatio", .owner = Owner::split, .members = {{"value", Kind::real, Need::required}, {"commit", Kind::true_only, Need::optional}}},
      {.name = "spaceNew", .owner = Owner::workspaces, .members = {{"name", Kind::text, Need::optional, ""}, {"icon", Kind::text, Need::optional, "star"}}},
      {.name = "spaceOpen", .owner = Owner::workspaces, .members = {{"id", Kind::count, Need::required}}},
      {.name = "spaceSave", .owner = Owner::workspaces},
      {.name = "spaceRename", .owner = Owner::workspaces, .members = {{"id", Kind::count, Need::required}, {"name", Kind::text, Need::optional, ""}}},
      {.name = "spaceDelete", .owner = Owner::workspaces, .members = {{"id", Kind::count, Need::required}}},
      {.name = "spaceIcon", .owner = Owner::workspaces, .members = {{"id", Kind::count, Need::required}}},
      {.name = "setSave", .owner = Owner::tab_sets, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "setOpen", .owner = Owner::tab_sets, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "setRename", .owner = Owner::tab_sets, .members = {{"old", Kind::text, Need::optional, ""}, {"name", Kind::text, Need::optional, ""}}},
      {.name = "setDelete", .owner = Owner::tab_sets, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "bookmark", .owner = Owner::bookmarks},
      {.name = "delBookmark", .owner = Owner::bookmarks, .members = {{"url", Kind::text, Need::optional}}},
      {.name = "editBookmark", .owner = Owner::bookmarks, .members = {{"url", Kind::text, Need::optional, ""}, {"newUrl", Kind::text, Need::optional, std::nullopt, "url"}, {"title", Kind::text, Need::optional, ""}}},
      {.name = "reorderBookmark", .owner = Owner::bookmarks, .members = {{"from", Kind::text, Need::optional, ""}, {"to", Kind::text, Need::optional, ""}}},
      {.name = "set", .owner = Owner::settings, .members = {{"key", Kind::text, Need::optional, ""}, {"value", Kind::any, Need::optional}}, .sub_rule = SubRule::open, .sub_member = "key"},
      {.name = "toggle", .owner = Owner::settings, .members = {{"name", Kind::text, Need::required_non_empty}}, .sub_rule = SubRule::listed, .sub_member = "name"},
      {.name = "reset", .owner = Owner::settings},
      {.name = "resetSection", .owner = Owner::settings, .members = {{"section", Kind::text, Need::required}}},
      {.name = "themeSave", .owner = Owner::settings, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "themeApply", .owner = Owner::settings, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "themeDelete", .owner = Owner::settings, .members = {{"name", Kind::text, Need::optional, ""}}},
      {.name = "themeRename", .owner = Owner::settings, .members = {{"old", Kind::text, Need::optional, ""}, {"name", Kind::text, Need::optional, ""}}},
      {.name = "themeExport", .owner = Owner::settings},
      {.name = "themeImport", .owner = Owner::settings},
      {.name = "themeReset", .owner = Owner::settings},
      {.name = "themePreset", .owner = Owner::settings, .members = {{"id", Kind::text, Need::required}}},
      {.name = "openProfile", .owner = Owner::profiles, .members = {{"id", Kind::text, Need::optional, ""}}},
      {.name = "switchProfile", .owner = Owner::profiles, .alias_of = "openProfile"},
      {.name = "addProfile", .owner = Owner::profiles, .members = {{"name", Kind::text, Need::optional, ""}, {"color", Kind::text, Need::optional}}},
      {.name = "editProfile", .owner = Owner::profiles, .members = {{"id", Kind::text, Need::optional, ""}, {"name", Kind::text, Need::optional, ""}, {"color", Kind::text, Need::optional}}},
      {.name = "deleteProfile", .owner = Owner::profiles, .members = {{"id", Kind::text, Need::optional, ""}}},
      {.name = "openGuest", .owner = Owner::profiles},
      {.name = "checkUpdate", .owner = Owner::update},
      {.name = "openUpdate", .owner = Owner::update},
      {.name = "vaultCreate", .owner = Owner::vault, .members = {{"password", Kind::text, Need::optional, ""}, {"repeat", Kind::text, Need::optional, ""}}},
      {.name = "vaultUnlock", .owner = Owner::vault, .members = {{"password", Kind::text, Need::optional, ""}}},
      {.name = "vaultLock", .owner = Owner::vault},
      {.name = "vaultReset", .owner = Owner::vault},
      {.name = "vaultSave", .owner = Owner::vault, .members = {{"id", Kind::count, Need::optional, "0"}, {"origin", Kind::text, Need::optional, ""}, {"title", Kind::text, Need::optional, ""}, {"username", Kind::text, Need::optional, ""}, {"password", Kind::text, Need::optional, ""}, {"note", Kind::text, Need::optional, ""}}},
      {.name = "vaultDelete", .owner = Owner::vault, .members = {{"id", Kind::count, Need::required}}},
      {.name = "vaultDeleteMany", .owner = Owner::vault, .members = {{"ids", Kind::array, Need::optional, "[]"}}},
      {.name = "vaultUndo", .owner = Owner::vault},
      {.name = "vaultReveal", .owner = Owner::vault, .members = {{"id", Kind::count, Need::required}, {"password", Kind::text, Need::optional, ""}, {"winpass", Kind::text, Need::optional, ""}}},
      {.name = "vaultHide", .owner = Owner::vault},
      {.name = "vaultCopied", .owner = Owner::vault, .members = {{"id", Kind::count, Need::required}}},
      {.name = "vaultFill", .owner = Owner::vault, .members = {{"id", Kind::count, Need::required}}},
      {.name = "vaultFillCurrent", .owner = Owner::vault},
      {.name = "vaultPromptSave", .owner = Owner::vault, .members = {{"serial", Kind::count, Need::required}}},
      {.name = "vaultPromptNever", .owner = Owner::vault, .members = {{"serial", Kind::count, Need::required}}},
      {.name = "vaultPromptDismiss", .owner = Owner::vault, .members = {{"serial", Kind::count, Need::required}}},
      {.name = "vaultGenerate", .owner = Owner::vault},
      {.name = "vaultExport", .owner = Owner::vault, .members = {{"password", Kind::text, Need::optional, ""}, {"winpass", Kind::text, Need::optional, ""}}},
      {.name = "vaultExportCsv", .owner = Owner::vault, .alias_of = "vaultExport"},
      {.name = "vaultImport", .owner = Owner::vault},
      {.name = "vaultImportCsv", .owner = Owner::vault, .alias_of = "vaultImport"},
      {.name = "vaultSetMaster", .owner = Owner::vault, .members = {{"password", Kind::text, Need::optional, ""}, {"repeat", Kind::text, Need::optional, ""}, {"current", Kind::text, Need::optional, ""}, {"winpass", Kind::text, Need::optional, ""}}},
      {.name = "vaultChangeMaster", .owner = Owner::vault, .members = {{"old", Kind::text, Need::optional, ""}, {"new", Kind::text, Need::optional, ""}, {"repeat", Kind::text, Need::optional, ""}}},
      {.name = "vaultRemoveMaster", .owner = Owner::vault, .members = {{"current", Kind::text, Need::optional, ""}}},
      {.name = "vaultNeverAdd", .owner = Owner::vault, .members = {{"origin", Kind::text, Need::optional, ""}}},
      {.name = "vaultNeverRemove", .owner = Owner::vault, .members = {{"origin", Kind::text, Need::optional, ""}}},
      {.name = "vaultBreachCheck", .owner = Owner::vault},
      {.name = "importPasswords", .owner = Owner::vault},
      {.name = "clear", .owner = Owner::privacy, .members = {{"what", Kind::text, Need::optional, ""}}},
      {.name = "clearHistory", .owner = Owner::privacy},
      {.name = "cleanNow", .owner = Owner::privacy},
      {.name = "cleanUsage", .owner = Owner::privacy},
      {.name = "clearSite", .owner = Owner::privacy, .members = {{"host", Kind::text, Need::optional, ""}}},
      {.name = "checkSite", .owner = Owner::privacy},
      {.name = "siteProtect", .owner = Owner::privacy},
      {.name = "siteYoutube", .owner = Owner::privacy},
      {.name = "sitePerm", .owner = Owner::privacy, .members = {{"name", Kind::text, Need::optional, ""}, {"on", Kind::true_only, Need::optional}}},
      {.name = "adblockCheck", .owner = Owner::adblock},
      {.name = "adblockEasyList", .owner = Owner::adblock},
      {.name = "adblockImport", .owner = Owner::adblock},
      {.name = "adblockReport", .owner = Owner::adblock},
      {.name = "userscripts", .owner = Owner::userscripts},
      {.name = "userscriptMenu", .owner = Owner::userscripts, .members = {{"script", Kind::text, Need::required_non_empty}, {"id", Kind::text, Need::required_non_empty}}},
      {.name = "userscriptsCatalog", .owner = Owner::catalog, .members = {{"act", Kind::text, Need::required_non_empty}}, .sub_rule = SubRule::listed, .sub_member = "act"},
      {.name = "vpn", .owner = Owner::network, .members = {{"action", Kind::text, Need::required_non_empty}}, .sub_rule = SubRule::listed, .sub_member = "action"},
      {.name = "warp", .owner = Owner::network, .members = {{"action", Kind::text, Need::optional, "check"}}, .sub_rule = SubRule::open, .sub_member = "action"},
      {.name = "warpCheck", .owner = Owner::network},
      {.name = "warpInstall", .owner = Owner::network},
      {.name = "warpOpen", .owner = Owner::network},
      {.name = "proxy", .owner = Owner::network, .members = {{"kind", Kind::text, Need::optional}, {"host", Kind::text, Need::optional}, {"port", Kind::text, Need::optional}, {"on", Kind::flag, Need::optional}}},
      {.name = "proxyTest", .owner = Owner::network, .members = {{"kind", Kind::text, Need::optional}, {"host", Kind::text, Need::optional}, {"port", Kind::text, Need::optional}, {"on", Kind::flag, Need::optional}}},
      {.name = "importScan", .owner = Owner::imports},
      {.name = "importRun", .owner = Owner::imports, .members = {{"id", Kind::text, Need::optional, ""}}},
      {.name = "backupExport", .owner = Owner::imports},
      {.name = "backupImport", .owner = Owner::imports},
      {.name = "syncNow", .owner = Owner::imports},
      {.name = "syncPick", .owner = Owner::imports},
      {.name = "aiSend", .owner = Owner::ai, .members = {{"text", Kind::text, Need::optional, ""}}},
      {.name = "aiContext", .owner = Owner::ai},
      {.name = "aiClear", .owner = Owner::ai},
      {.name = "aiClearContext", .owner = Owner::ai},
      {.name = "download", .owner = Owner::downloads, .members = {{"id", Kind::count, Need::optional, "0"}, {"action", Kind::text, Need::optional, ""}}},
      {.name = "dlFolder", .owner = Owner::downloads},
  };
}

// Rows for the second names of commands whose rule is listed, except "toggle", which has its own
// array. A row matters even without members: its presence is what makes
// {"cmd":"vpn","action":"off"} acceptable, and removing it would drop that message. Members given
// here are read after the command's own and into the same map, where the first value stays. A row
// should therefore not reuse `action` for vpn or `act` for userscriptsCatalog, as its value would
// be ignored.
std::vector<SubSpec> build_subs() {
  // With {"act":"list","q":"dark"} the catalog command ends up with `sort` "popular", `offset` 0
  // and `limit` 40, the last two held as counts. One member name may have different kinds under
  // different second names: `id` is a required count for "prepare", so "7" in quotes drops the
  // message, while for "toggle" it is text, so a bare 7 counts as missing and becomes "". The
  // `url` of "open" must be present but may be empty, since plain required does not test the
  // length.
  return {
      {.command = "vpn", .sub = "off"},
      {.command = "vpn", .sub = "tor"},
      {.command = "vpn", .sub = "warp"},
      {.command = "vpn", .sub = "proxy"},
      {.command = "vpn", .sub = "check"},
      {.command = "vpn", .sub = "country", .members = {{"value", Kind::text, Need::optional, ""}}},
      {.command = "vpn", .sub = "torPath", .members = {{"path", Kind::text, Need::optional, ""}}},
      {.command = "vpn", .sub = "proxySave", .members = {{"host", Kind::text, Need::optional, ""}, {"port", Kind::text, Need::optional, ""}}},
      {.command = "vpn", .sub = "torRestart"},
      {.command = "vpn", .sub = "privateTor"},
      {.command = "userscriptsCatalog", .sub = "list", .members = {{"q", Kind::text, Need::optional, ""}, {"sort", Kind::text, Need::optional, "popular"}, {"offset", Kind::count, Need::optional, "0"}, {"limit", Kind::count, Need::optional, "40"}}},
      {.command = "userscriptsCatalog", .sub = "refresh", .members = {{"q", Kind::text, Need::optional, ""}}},
      {.command = "userscriptsCatalog", .sub = "prepare", .members = {{"id", Kind::count, Need::required}}},
      {.command = "userscriptsCatalog", .sub = "download", .members = {{"token", Kind::text, Need::optional, ""}}},
      {.command = "userscriptsCatalog", .sub = "install", .members = {{"token", Kind::text, Need::optional, ""}}},
      {.command = "userscriptsCatalog", .sub = "cancel", .members = {{"token", Kind::text, Need::optional, ""}}},
      {.command = "userscriptsCatalog", .sub = "toggle", .members = {{"id", Kind::text, Need::optional, ""}, {"enabled", Kind::true_only, Need::optional}}},
      {.command = "userscriptsCatalog", .sub = "remove", .members = {{"id", Kind::text, Need::optional, ""}}},
      {.command = "userscriptsCatalog", .sub = "installed"},
      {.command = "userscriptsCatalog", .sub = "folder"},
      {.command = "userscriptsCatalog", .sub = "open", .members = {{"url", Kind::text, Need::required}}},
  };
}

// Builds a lookup from a row's key to the row's address. Neither side owns anything: the keys are
// views and the values point into `rows`. The vector must therefore outlive the map and must not
// grow or be reassigned, because moving its elements would leave the pointers dangling. For the
// same reason `key` has to return a view of text that lasts as long as the map, not of a temporary
// string made inside the callable.
template <typename T, typename Key>
std::unordered_map<std::string_view, const T*> index_by(const std::vector<T>& rows, Key key) {
  std::unordered_map<std::string_view, const T*> out;
  // The loop variable has to be a reference, or &row would be the address of a copy that is gone
  // after each pass. emplace does not replace an existing entry, so if two rows shared a key, the
  // earlier one would be found and the later one would be unreachable by name.
  for (const T& row : rows) out.emplace(key(row), &row);
  return out;
}

}  // namespace

// The rows come in the order written in build_commands, and command_names passes that order on.
// Aliases are rows like the others, so a caller that walks the list meets both "openProfile" and
// "switchProfile" and has to look at alias_of to tell them apart. The reference stays valid for
// the rest of the program, and since the vector is const, several threads may read it without a
// lock.
const std::vector<CommandSpec>& commands() {
  // A local static is built on the first call, exactly once even if threads race to it. This also
  // means that code running during static initialization elsewhere gets a full table, which a
  // namespace-level vector could not promise, as the order between source files is not fixed.
  static const std::vector<CommandSpec> rows = build_commands();
  return rows;
}

// The match is exact and case-sensitive: "newTab" is found, "newtab" gives nullptr. An alias is
// returned as its own row and is not followed here. find_command("switchProfile") yields a row
// that has no members and whose alias_of is "openProfile"; the parser makes a second call with
// that name to get the real one. Code that used the first row directly would miss the `id` member.
const CommandSpec* find_command(std::string_view name) {
  // Building the index calls commands(), so the rows are complete before their addresses are
  // taken. Statics are destroyed in reverse order of completion, so the index also goes before the
  // rows it points into. It is never refreshed, which holds only because the table is constant; a
  // table that could change at run time would need the index rebuilt.
  static const auto index = index_by(commands(), [](const CommandSpec& c) { return c.name; });
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// Both names must match within one row, as second names are not unique across the vocabulary:
// "toggle" is a catalog action here and also a command of its own. The caller passes the canonical
// command name, with aliases already resolved. The result has three meanings: nullptr rejects the
// second name, a row with no members accepts it as it is, and a row with members asks for more to
// be read from the message.
const SubSpec* find_sub(std::string_view command, std::string_view sub) {
  // Static because the function returns an address inside this vector; with an ordinary local the
  // pointer would dangle on return, and the rows would be rebuilt for each lookup.
  static const std::vector<SubSpec> rows = build_subs();
  // A plain scan that stops at the first match, so of two rows with the same pair only the earlier
  // would count. A pair such as "vpn" and "list" fails although each name occurs in the table,
  // because no single row holds both.
  auto it = std::find_if(rows.begin(), rows.end(),
                         [&](const SubSpec& s) { return s.command == command && s.sub == sub; });
  // The end test comes first, since dereferencing the end iterator is undefined. &*it then turns
  // the iterator into a plain pointer to the static row.
  return it == rows.end() ? nullptr : &*it;
}

// Decides whether a "toggle" message survives: a name outside the array makes the parser drop it,
// so a new switch has no effect until it is listed. The spelling must match exactly, so "permCam"
// passes and "permcam" does not. The array's size is written out and must be raised with each
// addition. Too small a number does not compile, while too large a one leaves empty entries at the
// end, and an empty name would then match here.
bool is_toggle_switch(std::string_view name) {
  // The array is grouped by meaning rather than sorted as a whole: "restore" is followed by
  // "particles". The search therefore has to be linear, as a binary search could miss names that
  // are present.
  return std::find(kToggleSwitches.begin(), kToggleSwitches.end(), name) != kToggleSwitches.end();
}

}  // namespace lumra::app::chrome::table
