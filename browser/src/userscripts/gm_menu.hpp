#pragma once

// The bridge's per-page records: which page (a tab's main view or its split
// pane) a message came from, and the menu commands the scripts of a page
// registered there.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::userscripts {

// A page on the bridge: the tab's web view id and whether its right pane
// (not the main view) is meant.
struct GmView {
  std::uint64_t tab = 0;
  bool pane = false;
  friend auto operator<=>(const GmView&, const GmView&) = default;
};

// One command a script registered with GM_registerMenuCommand. Two are the
// same when script and id are.
struct GmMenuCommand {
  std::string script{};
  std::string id{};  // chosen by the page runtime
  std::string caption{};
  friend bool operator==(const GmMenuCommand&, const GmMenuCommand&) = default;
};

// A page keeps at most this many; the oldest gives way.
inline constexpr std::size_t kMaxMenuCommands = 50;

// Adds a command unless the page already holds it (the first caption stays).
void add_menu_command(std::vector<GmMenuCommand>& list, GmMenuCommand command);
// Removes this script's command `id`; other scripts' commands with the same id stay.
void remove_menu_command(std::vector<GmMenuCommand>& list, std::string_view script, std::string_view id);
[[nodiscard]] bool holds_menu_command(const std::vector<GmMenuCommand>& list, std::string_view script,
                                      std::string_view id);

}  // namespace lumra::userscripts
