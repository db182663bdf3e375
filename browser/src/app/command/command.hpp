#pragma once

// One command of the UI page, parsed: its name (aliases resolved), the
// second name of a command that carries one, the owner it goes to, and its
// members read by their kinds with the row's defaults filled in. A member
// of the wrong JSON type counts as missing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumra::app::chrome {

// Who carries a command out.
enum class Owner : std::uint8_t {
  bridge,        // the UI bridge's own: ready, closePanel
  tabs,          // tab and page commands
  omnibox,       // navigate, home
  session,       // restoreSession
  tab_order,     // pinning, moving, groups
  memory_saver,  // unloading tabs, site exceptions, ending a renderer
  page_tools,    // reader, find, copy, translate, QR, zoom
  capture,       // screenshot, page saving
  window,        // window buttons, focus, quit
  panels,        // side panels, menus, overlays and their rectangles
  context_menu,  // ctxAct, ctxClose
  split,
  workspaces,
  tab_sets,
  bookmarks,
  settings,  // set, toggle, reset, looks
  profiles,
  update,
  vault,
  privacy,  // clearing data, site protection
  adblock,
  userscripts,
  catalog,  // userscriptsCatalog
  network,  // vpn, warp, proxy
  imports,  // import, backup, sync
  ai,
  downloads,
};

// A JSON text member ("any" and "array" kinds) is kept as compact JSON text.
struct JsonText {
  std::string text;
  friend bool operator==(const JsonText&, const JsonText&) = default;
};

using MemberValue = std::variant<std::string, std::uint64_t, std::int64_t, double, bool, JsonText>;

struct ChromeCommand {
  std::string name{};  // the canonical name: an alias is replaced by its command
  std::string sub{};   // the second name (toggle, vpn, userscriptsCatalog, panel, warp, ctxAct, set)
  Owner owner = Owner::bridge;
  std::map<std::string, MemberValue, std::less<>> members{};  // present or defaulted only
  std::string message{};  // the whole message as received, for rows that read it whole

  [[nodiscard]] std::optional<std::string> text(std::string_view member) const;
  [[nodiscard]] std::optional<std::uint64_t> count(std::string_view member) const;
  [[nodiscard]] std::optional<std::int64_t> signed_int(std::string_view member) const;
  [[nodiscard]] std::optional<double> real(std::string_view member) const;
  [[nodiscard]] std::optional<bool> flag(std::string_view member) const;
  // "any" and "array" members as compact JSON; missing "any" is "null".
  [[nodiscard]] std::optional<std::string> json(std::string_view member) const;
};

// The command of a message, or none when it is dropped: not JSON, not an
// object, no text `cmd`, an unknown name or second name, or a required
// member missing.
[[nodiscard]] std::optional<ChromeCommand> parse_chrome_command(std::string_view message);

// The elements of a JSON array that are counts, in order ("ids").
[[nodiscard]] std::vector<std::uint64_t> collect_entry_ids(std::string_view array_json);

// Every command name the dispatcher knows, aliases included.
[[nodiscard]] std::vector<std::string_view> command_names();

}  // namespace lumra::app::chrome
