/*
 * Takes a key and a JSON value, stores the value in the settings member the key belongs to, and
 * then calls the host steps that member asks for. apply_member_key tries the on/off table, then
 * the number table, then the numbers with rules of their own, and hands what is left to
 * apply_text_key, which runs its own steps. The first match wins, so a key listed twice would use
 * the earlier entry. Input a table rule cannot read is not an error: the row's fallback replaces
 * the current value. Saving is left to the caller.
 */
#include "app/settings_cmds/key_rows.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings_cmds/text_keys.hpp"
#include "app/settings_cmds/value_rules.hpp"

namespace lumra::app::settings_cmds {
namespace {

using settings::Settings;

// The fallback is stored when the value cannot be read as on or off; the member does not keep its
// old value then.
struct OnOffRow {
  std::string_view key;
  bool Settings::*member;
  bool fallback;
  unsigned steps;
};

// Combined bits: 2 | 4 = 6, which makes run_steps call window_colours and then push.
constexpr unsigned kWP = kColours | kPush;

const std::vector<OnOffRow>& on_off_rows() {
  static const std::vector<OnOffRow> rows = {
      {"plowOn", &Settings::plow_on, true, kPush},
      {"frostOn", &Settings::frost_on, false, kWP},
      {"winterOn", &Settings::winter_on, false, kWP},
      {"winterAuto", &Settings::winter_auto, true, kWP},
      {"ntpSettle", &Settings::ntp_settle, true, kWP},
      {"countdownOn", &Settings::countdown_on, true, kWP},
      {"fireworksOn", &Settings::fireworks_on, true, kWP},
      {"decorSettle", &Settings::decor_settle, true, kPush},
      {"particlesPauseBattery", &Settings::particles_pause_battery, true, kPush},
      {"particlesPauseMinimized", &Settings::particles_pause_minimized, true, kPush},
      {"particlesMixed", &Settings::particles_mixed, true, kColours},
      {"particlesFocusDim", &Settings::particles_focus_dim, true, kColours},
      {"particlesAutoOptimize", &Settings::particles_auto_optimize, false, kColours},
      {"particlesNewyearPages", &Settings::particles_newyear_pages, false, kColours},
      {"particlesNewyearChrome", &Settings::particles_newyear_chrome, false, kNoSteps},
      {"bookmarksBar", &Settings::bookmarks_bar, false, kRelayout},
      {"keepPinned", &Settings::keep_pinned, true, kNoSteps},
      {"energySaver", &Settings::energy_saver, true, kNoSteps},
      {"msHoverCards", &Settings::ms_hover_cards, true, kNoSteps},
      {"msTipDismissed", &Settings::ms_tip_dismissed, true, kNoSteps},
      {"minimizeKeepMedia", &Settings::minimize_keep_media, true, kNoSteps},
      {"minimizePlaceholder", &Settings::minimize_placeholder, true, kNoSteps},
      {"userscriptsEnabled", &Settings::userscripts_enabled, true, kNoSteps},
      {"userscriptsPrivate", &Settings::userscripts_private, false, kNoSteps},
      {"userscriptsCookies", &Settings::userscripts_cookies, false, kNoSteps},
      {"userscriptsCatalogSleazy", &Settings::userscripts_catalog_sleazy, false, kNoSteps},
  };
  return rows;
}

// Both bounds are inclusive. The fallback stands for an unreadable value, while a readable one out
// of range goes to the nearer bound: uiOpacity 30 becomes 60, but an unreadable uiOpacity becomes
// 100.
struct NumberRow {
  std::string_view key;
  std::uint32_t Settings::*member;
  std::uint32_t lo, hi, fallback;
  unsigned steps;
};

// Keep lo no greater than hi in a new row, since std::clamp has undefined behaviour otherwise. A
// zero lower bound lets 0 be stored as given, as for idle and maxActiveTabs.
const std::vector<NumberRow>& number_rows() {
  static const std::vector<NumberRow> rows = {
      {"idle", &Settings::idle_minutes, 0, 240, 30, kNoSteps},
      {"memoryPressure", &Settings::memory_pressure_pct, 3, 50, 12, kNoSteps},
      {"maxActiveTabs", &Settings::max_active_tabs, 0, 200, 0, kNoSteps},
      {"energyThreshold", &Settings::energy_threshold_pct, 5, 50, 20, kNoSteps},
      {"minimizeMinutes", &Settings::minimize_minutes, 1, 120, 5, kNoSteps},
      {"autoCleanDays", &Settings::auto_clean_days, 1, 90, 7, kNoSteps},
      {"passwordAutolockMin", &Settings::password_autolock_min, 0, 120, 10, kNoSteps},
      {"userscriptsMaxStorageMb", &Settings::userscripts_max_storage_mb, 1, 50, 10, kNoSteps},
      {"uiRadius", &Settings::ui_radius, 0, 18, 10, kNoSteps},
      {"uiOpacity", &Settings::ui_opacity, 60, 100, 100, kNoSteps},
      {"uiBlur", &Settings::ui_blur, 0, 24, 0, kNoSteps},
      {"particlesCount", &Settings::particles_count, 10, 5000, 60, kColours},
      {"particlesScale", &Settings::particles_scale, 40, 200, 100, kColours},
      {"particlesSpeed", &Settings::particles_speed, 20, 200, 100, kColours},
      {"particlesOpacity", &Settings::particles_opacity, 20, 100, 100, kColours},
      {"particlesTurbulence", &Settings::particles_turbulence, 0, 100, 35, kColours},
      {"particlesGravity", &Settings::particles_gravity, 0, 100, 55, kColours},
      {"particlesGusts", &Settings::particles_gusts, 0, 100, 35, kColours},
      {"decorThickness", &Settings::decor_thickness, 1, 6, 3, kPush},
      {"decorMelt", &Settings::decor_melt, 0, 100, 20, kPush},
      {"plowInterval", &Settings::plow_interval, 20, 600, 90, kPush},
      {"plowSpeed", &Settings::plow_speed, 50, 200, 100, kPush},
      {"plowSize", &Settings::plow_size, 60, 140, 100, kPush},
      {"treeSize", &Settings::tree_size, 60, 160, 100, kColours},
      {"treeToys", &Settings::tree_toys, 0, 24, 12, kColours},
      {"treeWind", &Settings::tree_wind, 0, 100, 35, kColours},
  };
  return rows;
}

template <class Row>
const Row* find_row(const std::vector<Row>& rows, std::string_view key) {
  // The match is exact and case-sensitive. The returned pointer stays valid because the rows live
  // in static tables that are not changed after they are built.
  auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; });
  return it == rows.end() ? nullptr : &*it;
}

// Keys of the Memory Saver thresholds and other numbers with their own rule.
bool apply_special_number(Settings& s, std::string_view key, const nlohmann::json& value, unsigned& steps) {
  if (key == "freezeMinutes") {
    const auto n = read_number(value);
    s.freeze_minutes = n ? std::clamp<std::uint32_t>(*n, 1, 1440) : 5;
    // Keeps the discard threshold from falling below the freeze one: freezing at 45 with
    // discarding at 30 moves discarding to 45.
    s.discard_minutes = std::max(s.discard_minutes, s.freeze_minutes);
  } else if (key == "discardMinutes") {
    std::uint32_t n = read_number(value).value_or(30);
    // The same rule from the other side, but here the new value gives way: 3 with a freeze
    // threshold of 5 is stored as 5. The fallback of 30 is raised in the same manner.
    n = std::max(n, s.freeze_minutes);
    if (n == 0) n = 1;
    s.discard_minutes = std::min<std::uint32_t>(n, 1440);
  } else if (key == "ramLimit") {
    const auto wide = read_number_wide(value);
    if (!wide) {
      s.ram_limit_mb = 2048;
    } else {
      // Zero is let through before the clamp, which would otherwise turn it into 256. So 0 stays
      // 0, 100 becomes 256 and 20000 becomes 16384.
      s.ram_limit_mb = *wide == 0 ? 0 : std::clamp<std::uint32_t>(static_cast<std::uint32_t>(*wide), 256, 16384);
    }
    return true;
  } else if (key == "particlesLayers") {
    const auto n = read_number(value);
    // Two layer counts can be stored: 0 to 3 give 3, while larger or unreadable numbers give 4.
    s.particles_layers = !n ? 4 : (*n <= 3 ? 3 : 4);
    steps = kColours;
    return true;
  } else if (key == "particlesWind") {
    // This value may be negative, so it cannot be a NumberRow, whose members are unsigned. An
    // input of -150 is stored as -100.
    const auto n = read_signed(value);
    s.particles_wind = n ? std::clamp<std::int32_t>(*n, -100, 100) : 0;
    steps = kColours;
    return true;
  } else {
    return false;
  }
  // Reached by freezeMinutes and discardMinutes alone, as the other branches have returned.
  // Setting a threshold by hand selects the custom mode and turns the saver on, even if it was off
  // before.
  s.memory_saver_mode = "custom";
  s.memory_saver = true;
  return true;
}

}  // namespace

void run_steps(SettingsHost& host, unsigned steps) {
  if (steps & kRelayout) host.relayout();
  if (steps & kColours) host.window_colours();
  if (steps & kPush) host.push();
}

// The steps run after the member is written, so the host works from the new value.
bool apply_member_key(SettingsHost& host, std::string_view key, const nlohmann::json& value) {
  Settings& s = host.store().settings;
  unsigned steps = kNoSteps;
  if (const auto* row = find_row(on_off_rows(), key)) {
    s.*(row->member) = read_on_off(value).value_or(row->fallback);
    steps = row->steps;
  } else if (const auto* num = find_row(number_rows(), key)) {
    const auto n = read_number(value);
    s.*(num->member) = n ? std::clamp(*n, num->lo, num->hi) : num->fallback;
    steps = num->steps;
  } else if (!apply_special_number(s, key, value, steps)) {
    // Returns at once because apply_text_key has its own step mask; its false is also how an
    // unknown key is reported.
    return apply_text_key(host, key, value);
  }
  run_steps(host, steps);
  return true;
}

}  // namespace lumra::app::settings_cmds
