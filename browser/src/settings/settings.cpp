/*
 * Expands the member table into code that handles the settings uniformly: the comparison, the
 * member descriptions and two name lookups. Both lookups return positions in the
 * settings_members() array, which is built, like their indexes, on first use.
 */
#include "settings/settings.hpp"

#include <unordered_map>
#include <utility>

namespace lumra::settings {

bool Settings::operator==(const Settings& other) const {
#define LUMRA_SETTINGS_EQUAL(field, kind, def, ui, ui_short) \
  if (field != other.field) return false;
  LUMRA_SETTINGS_MEMBERS(LUMRA_SETTINGS_EQUAL)
#undef LUMRA_SETTINGS_EQUAL
  return true;
}

Settings default_settings() { return Settings{}; }

// Clearing the stored form matters when the new key is empty: a protected key that could not be
// opened has an empty plain text too, so ai_key_for_file would take the key as unchanged and write
// the old one back.
void set_ai_key(Settings& settings, std::string key) {
  settings.ai_key = std::move(key);
  settings.ai_key_at_rest = {};
}

const std::array<SettingsMember, kSettingsMemberCount>& settings_members() {
  static const std::array<SettingsMember, kSettingsMemberCount> members = {{
#define LUMRA_SETTINGS_DESCRIBE(field, kind, def, ui, ui_short) \
  SettingsMember{#field, ui, ui_short, MemberKind::kind, MemberPointer{&Settings::field}},
      LUMRA_SETTINGS_MEMBERS(LUMRA_SETTINGS_DESCRIBE)
#undef LUMRA_SETTINGS_DESCRIBE
  }};
  return members;
}

namespace {

using NameIndex = std::unordered_map<std::string_view, std::size_t>;

const NameIndex& key_index() {
  static const NameIndex index = [] {
    NameIndex map;
    const auto& members = settings_members();
    for (std::size_t i = 0; i < members.size(); ++i) map.emplace(members[i].key, i);
    return map;
  }();
  return index;
}

const NameIndex& ui_index() {
  static const NameIndex index = [] {
    NameIndex map;
    const auto& members = settings_members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      map.emplace(members[i].ui_name, i);
      // Without this test the empty name would find the first member that has no short name.
      // "restore" and "restoreSession" give the same index.
      if (!members[i].ui_short.empty()) map.emplace(members[i].ui_short, i);
    }
    return map;
  }();
  return index;
}

}  // namespace

std::optional<std::size_t> find_settings_key(std::string_view key) {
  const auto& index = key_index();
  auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> find_settings_ui_name(std::string_view name) {
  const auto& index = ui_index();
  auto it = index.find(name);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumra::settings
