/*
 * Copies settings members chosen by key, assigning through the typed member pointer that the
 * settings list holds for each.
 */
#include "app/settings_cmds/member_copy.hpp"

#include <cassert>
#include <variant>

namespace lumra::app::settings_cmds {

void copy_members(settings::Settings& to, const settings::Settings& from, std::span<const std::string_view> keys) {
  const auto& members = settings::settings_members();
  for (std::string_view key : keys) {
    const auto index = settings::find_settings_key(key);
    assert(index && "a member table names an unknown settings key");
    if (!index) continue;
    std::visit([&](auto pointer) { to.*pointer = from.*pointer; }, members[*index].pointer);
    // The destination's ai_key_at_rest is emptied whenever ai_key is replaced, so it cannot
    // outlast the key it accompanied.
    if (key == "ai_key") to.ai_key_at_rest = {};
  }
}

}  // namespace lumra::app::settings_cmds
