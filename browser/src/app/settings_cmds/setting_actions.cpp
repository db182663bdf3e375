/*
 * Handles the "set" keys that do more than write their value to one member: group resets, season
 * presets, the Memory Saver site lists and its counters. apply_setting_action tests the fixed keys
 * first and passes the rest to apply_list_edit, whose false means that no action has this name. A
 * recognised key returns true even when its value was unusable and nothing changed.
 */
#include "app/settings_cmds/setting_actions.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "app/settings_cmds/key_rows.hpp"
#include "app/settings_cmds/member_copy.hpp"
#include "app/settings_cmds/value_rules.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "settings/season.hpp"

namespace lumra::app::settings_cmds {
namespace {

using settings::Settings;

// These are persisted member names for copy_members. The array size must follow the list: with too
// few names it still compiles, and the empty entries left at the end are then looked up as keys.
constexpr std::array<std::string_view, 18> kDecorKeys = {
    "winter_auto",    "winter_start", "winter_end",   "winter_on",     "decor_settle", "plow_on",
    "decor_thickness", "decor_melt",  "plow_interval", "plow_speed",   "plow_size",    "plow_color",
    "garland_mode",   "garland_bright", "countdown_on", "frost_on",    "fireworks_on", "ntp_settle"};

constexpr std::array<std::string_view, 23> kParticleKeys = {
    "particles",          "snow",                 "particles_type",         "particles_count",
    "particles_color",    "particles_color_mode", "particles_mixed",        "particles_scale",
    "particles_speed",    "particles_wind",       "particles_dir",          "particles_opacity",
    "particles_turbulence", "particles_gravity",  "particles_layers",       "particles_gusts",
    "particles_focus_dim", "particles_pause_minimized", "particles_pause_battery", "particles_auto_optimize",
    "particles_newyear_color", "particles_newyear_pages", "particles_newyear_chrome"};

// Leaves the list sorted and free of duplicates, including any it already held. The sort has to
// come before std::unique, which only drops equal neighbours.
void add_host(std::vector<std::string>& list, const std::string& host) {
  if (std::find(list.begin(), list.end(), host) == list.end()) list.push_back(host);
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// msExceptionAdd/Remove and msFastAdd/Remove.
bool apply_list_edit(SettingsHost& host, std::string_view key, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  const bool exceptions = key.starts_with("msException");
  const bool add = key.ends_with("Add");
  // The prefix and suffix tests above are meaningful only once this exact comparison has passed.
  if (key != "msExceptionAdd" && key != "msExceptionRemove" && key != "msFastAdd" && key != "msFastRemove") {
    return false;
  }
  std::vector<std::string>& list = exceptions ? s.ms_exceptions : s.ms_fast;
  const std::string text = read_text(value).value_or("");
  const std::optional<std::string> site = base::host_from_input(text);
  if (add && site) {
    add_host(list, *site);
    host.set_status(*site + (exceptions ? " всегда активен." : " будет выгружаться быстрее."));
  } else if (!add) {
    // Text that does not yield a host can still remove an entry, matched in lower case. Adding
    // such text changes nothing and sets no status, though the Memory Saver pass below is still
    // made due.
    const std::string gone = site ? *site : base::to_ascii_lower(text);
    std::erase(list, gone);
  }
  host.memory_saver_due();
  return true;
}

}  // namespace

bool apply_setting_action(SettingsHost& host, std::string_view key, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  if (key == "decorReset") {
    copy_members(s, settings::default_settings(), kDecorKeys);
    host.set_status("Зимние украшения сброшены к стандартным.");
    run_steps(host, kColours | kPush);
  } else if (key == "particlesReset") {
    copy_members(s, settings::default_settings(), kParticleKeys);
    host.set_status("Частицы сброшены к стандартным.");
    run_steps(host, kColours);
  } else if (key == "decorPreset") {
    // A value without readable text is treated as "custom". If the preset is not applied, the
    // status and the window stay as they are.
    if (settings::apply_season_preset(s, read_text(value).value_or("custom"))) {
      host.set_status("Пресет оформления применён.");
      run_steps(host, kColours | kPush);
    }
  } else if (key == "msResetStats") {
    s.ms_evicted_total = 0;
    s.ms_freed_total_mb = 0;
    host.clear_last_freed();
    host.set_status("Статистика Memory Saver сброшена.");
  } else {
    return apply_list_edit(host, key, value);
  }
  return true;
}

}  // namespace lumra::app::settings_cmds
