/*
 * Keeps a page's menu commands as a plain list in the order they were added, with script and id
 * together as the key; adding skips a known key, then trims from the front.
 */
#include "userscripts/gm_menu.hpp"

#include <algorithm>

namespace lumra::userscripts {

bool holds_menu_command(const std::vector<GmMenuCommand>& list, std::string_view script, std::string_view id) {
  return std::ranges::any_of(list, [&](const GmMenuCommand& c) { return c.script == script && c.id == id; });
}

void add_menu_command(std::vector<GmMenuCommand>& list, GmMenuCommand command) {
  if (holds_menu_command(list, command.script, command.id)) return;
  list.push_back(std::move(command));
  // A 51st command pushes out the first.
  if (list.size() > kMaxMenuCommands) list.erase(list.begin(), list.begin() + (list.size() - kMaxMenuCommands));
}

void remove_menu_command(std::vector<GmMenuCommand>& list, std::string_view script, std::string_view id) {
  std::erase_if(list, [&](const GmMenuCommand& c) { return c.script == script && c.id == id; });
}

}  // namespace lumra::userscripts
