/*
 * Applies one key and JSON value to the settings, then saves and pushes once for the whole change.
 */
#include "app/settings_cmds/apply_setting.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings_cmds/key_rows.hpp"
#include "app/settings_cmds/setting_actions.hpp"

namespace lumra::app::settings_cmds {
namespace {

nlohmann::json parse_value(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

}  // namespace

bool apply_setting(SettingsHost& host, std::string_view key, std::string_view value_json) {
  const nlohmann::json value = parse_value(value_json);
  // The action rules are tried only when no member rule took the key; if neither does, the return
  // comes before the save and the push.
  if (!apply_member_key(host, key, value) && !apply_setting_action(host, key, value)) return false;
  if (key.starts_with("userscripts")) {
    host.page_scripts();
  }
  host.save();
  host.push();
  return true;
}

}  // namespace lumra::app::settings_cmds
