/*
 * Maps a key combination to a JSON command and runs it. The lookup tries the fixed tables first,
 * then the combinations that depend on the tab strip, using a small snapshot of the window instead
 * of the application itself. Running a shortcut takes that snapshot, looks up the command and
 * hands it on as JSON text, apart from the developer tools and an already open panel, which are
 * dealt with here. The list for the UI page is built from the same tables as the lookup, while the
 * list of combinations withheld from pages is kept separately.
 */
#include "app/shortcuts/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "platform/view_extras/view_extras.hpp"

namespace lumra::app::shortcuts {
namespace {

using nlohmann::json;

// The inner pair starts with a text, which makes the JSON library build an object here and not an
// array.
json cmd(const char* name) { return {{"cmd", name}}; }

json panel(const char* name) { return {{"cmd", "panel"}, {"name", name}}; }

// Combinations that need no tab.
constexpr std::array<std::pair<std::string_view, const char*>, 14> kCommands = {{
    {"f5", "reload"},
    {"ctrl+r", "reload"},
    {"f11", "windowFull"},
    {"ctrl+t", "newTab"},
    {"ctrl+shift+n", "newIncognito"},
    {"ctrl+shift+t", "reopenTab"},
    {"ctrl+l", "focusBar"},
    {"ctrl+d", "bookmark"},
    {"ctrl+f", "findInPage"},
    {"alt+arrowleft", "back"},
    {"alt+arrowright", "forward"},
    {"alt+home", "home"},
    {"ctrl+shift+l", "vaultFillCurrent"},
    {"ctrl+shift+i", "inspectFocused"},
}};
constexpr std::array<std::pair<std::string_view, const char*>, 8> kPanels = {{
    {"alt+a", "ai"},
    {"ctrl+h", "history"},
    {"ctrl+j", "downloads"},
    {"ctrl+shift+a", "tabs"},
    {"ctrl+shift+o", "bookmarks"},
    {"ctrl+shift+m", "profile"},
    {"shift+escape", "tasks"},
    {"ctrl+shift+delete", "clean"},
}};
// The zoom-in key has three spellings with one step. "ctrl+0" sends a delta of 0 through the same
// command.
constexpr std::array<std::pair<std::string_view, double>, 5> kZoom = {{
    {"ctrl++", 0.1}, {"ctrl+=", 0.1}, {"ctrl+equal", 0.1}, {"ctrl+-", -0.1}, {"ctrl+0", 0},
}};
constexpr std::string_view kBookmarksBar = "ctrl+shift+b";
// Combinations that act on a tab of the strip (besides "ctrl+1" to "ctrl+9").
constexpr std::array<std::string_view, 5> kOnTabs = {"ctrl+tab", "ctrl+shift+tab", "ctrl+w", "ctrl+shift+d", "ctrl+m"};

// Needs no window state, so these combinations give a command even when the strip is empty.
std::optional<json> fixed(std::string_view combo) {
  for (const auto& [key, name] : kCommands)
    if (key == combo) return cmd(name);
  for (const auto& [key, name] : kPanels)
    if (key == combo) return panel(name);
  for (const auto& [key, delta] : kZoom)
    if (key == combo) return json{{"cmd", "zoom"}, {"delta", delta}};
  if (combo == kBookmarksBar) return json{{"cmd", "toggle"}, {"name", "bookmarksBar"}};
  return std::nullopt;
}

json select(std::uint64_t id) { return {{"cmd", "selectTab"}, {"id", id}}; }

// Combinations that act on a tab of the strip.
std::optional<json> on_tabs(std::string_view combo, const KeyContext& k) {
  const std::size_t n = k.tab_ids.size();
  // Guards the back() and the modulo by n below.
  if (n == 0) return std::nullopt;
  // "ctrl+" has five characters, so a length of six leaves exactly one for the digit.
  if (combo.size() == 6 && combo.starts_with("ctrl+") && combo[5] >= '1' && combo[5] <= '9') {
    const std::size_t digit = static_cast<std::size_t>(combo[5] - '0');
    // 9 means the last tab whatever the count: with three tabs "ctrl+9" picks the third, while
    // "ctrl+5" gives nothing.
    if (digit == 9) return select(k.tab_ids.back());
    if (digit > n) return std::nullopt;
    return select(k.tab_ids[digit - 1]);
  }
  // Cycling tolerates an active index outside the strip by starting from the first tab.
  const std::size_t active = k.active < n ? k.active : 0;
  // kOnTabs is read by position here and below, so reordering it would swap the commands.
  if (combo == kOnTabs[0]) return select(k.tab_ids[(active + 1) % n]);
  // Adding n first keeps the unsigned subtraction from wrapping: with three tabs and the first
  // active, (0 + 3 - 1) % 3 selects index 2.
  if (combo == kOnTabs[1]) return select(k.tab_ids[(active + n - 1) % n]);
  if (k.active >= n) return std::nullopt;
  const std::uint64_t id = k.tab_ids[k.active];
  if (combo == kOnTabs[2]) return json{{"cmd", k.pane_selected ? "splitClose" : "closeTab"}, {"id", id}};
  if (combo == kOnTabs[3]) return json{{"cmd", "dupTab"}, {"id", id}};
  if (combo == kOnTabs[4]) return json{{"cmd", "muteTab"}, {"id", id}};
  return std::nullopt;
}

// Copies the ids in strip order, so the lookup does not depend on the tab list afterwards.
KeyContext context_of(const App& app) {
  KeyContext k;
  for (const Tab& tab : app.tabs.list) k.tab_ids.push_back(tab.id);
  k.active = app.tabs.active;
  k.pane_selected = tabs::pane_selected(app.tabs);
  return k;
}

}  // namespace

std::optional<json> command_for(std::string_view combo, const KeyContext& context) {
  if (auto command = fixed(combo)) return command;
  return on_tabs(combo, context);
}

std::vector<std::string> table_combos() {
  std::vector<std::string> out;
  for (const auto& [key, name] : kCommands) out.emplace_back(key);
  for (const auto& [key, name] : kPanels) out.emplace_back(key);
  for (const auto& [key, delta] : kZoom) out.emplace_back(key);
  out.emplace_back(kBookmarksBar);
  // Mirrors the digit range that on_tabs accepts; the two must change together.
  for (char digit = '1'; digit <= '9'; ++digit) out.push_back(std::string("ctrl+") + digit);
  for (std::string_view key : kOnTabs) out.emplace_back(key);
  return out;
}

bool taken_from_pages(std::string_view combo) {
  // Not derived from the tables: a new combination to be withheld from pages must be added here
  // too, and the array size raised. "ctrl+1", for one, is in the table but answers false here.
  static constexpr std::array<std::string_view, 29> kTaken = {
      "ctrl+t", "ctrl+w", "ctrl+l", "ctrl+r", "ctrl+d", "ctrl+tab", "ctrl+shift+tab", "ctrl+shift+i",
      "alt+arrowleft", "alt+arrowright", "alt+home", "f5", "ctrl+equal", "ctrl+-", "ctrl+0", "ctrl+shift+t",
      "ctrl+shift+n", "ctrl+shift+d", "ctrl+f", "ctrl+m", "ctrl+shift+m", "ctrl+shift+a", "ctrl+shift+b",
      "ctrl+shift+l", "alt+a", "ctrl++", "ctrl+=", "f11", "shift+escape",
  };
  return std::find(kTaken.begin(), kTaken.end(), combo) != kTaken.end();
}

void open_devtools(App& app) {
  if (platform::WebView* view = tabs::focused_webview(app.tabs)) (void)platform::view_extras().open_inspector(*view);
}

void run_shortcut(App& app, const std::string& combo) {
  const std::optional<json> command = command_for(combo, context_of(app));
  if (!command) return;
  // Each command built above has a "cmd" text. "name" is not in all of them, so the panel test
  // below must come first: reading a missing key from a const object is not allowed.
  const std::string name = (*command)["cmd"].get<std::string>();
  if (name == "inspectFocused") return open_devtools(app);
  // A key opens its panel; it never closes the one that is open (the
  // panel's own command would).
  if (name == "panel" && app.ui.open_panel == (*command)["name"].get<std::string>()) {
    tabs::relayout(app);
    chrome::sync_chrome_ui(app);
    return;
  }
  commands::handle_chrome_command(app, command->dump());
  // A new tab asked for from a page opens with the address field ready for
  // the keys that follow: the UI page learns of the tab first, so the field
  // is the new tab's when it takes the focus.
  if (name == "newTab" || name == "newIncognito") {
    chrome::sync_chrome_ui(app);
    commands::handle_chrome_command(app, R"({"cmd":"focusBar"})");
  }
}

}  // namespace lumra::app::shortcuts
