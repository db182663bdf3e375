/*
 * Flips or sets one named boolean setting and runs what has to follow from it. A table maps the
 * switch name to a Settings member and to the steps due after saving; toggled_value works out the
 * new value and apply_toggle stores it. The order in apply_toggle matters: the member is written
 * first because the effects and host calls read the store, changes the effects make to other
 * members go into the same save, and the push comes last so that it follows every change.
 */
#include "app/settings_cmds/apply_toggle.hpp"

#include <algorithm>
#include <vector>

#include "app/settings_cmds/key_rows.hpp"
#include "base/text.hpp"

namespace lumra::app::settings_cmds {
namespace {

using settings::Settings;

// Switches with no effect of their own; W colours, L relayout after saving.
struct SwitchRow {
  // The name the toggle command sends, compared as a whole by find_switch.
  std::string_view name;
  // A pointer to member, so one generic line can read or write any of the switches.
  bool Settings::*member;
  // The step flags handed to run_steps once the store is saved.
  unsigned after;
};

// Built on the first call and kept for the whole run, so the row pointers find_switch gives out
// stay valid. A plain switch needs only a row here; one with further effects also needs a branch
// in own_effects, where kNoSteps does not mean that nothing else happens.
const std::vector<SwitchRow>& switch_rows() {
  static const std::vector<SwitchRow> rows = {
      {"aiOn", &Settings::ai_on, kNoSteps},
      {"aiSave", &Settings::ai_save, kNoSteps},
      {"plowOn", &Settings::plow_on, kNoSteps},
      {"decorSettle", &Settings::decor_settle, kNoSteps},
      {"glow", &Settings::glow, kColours},
      {"anim", &Settings::anim, kColours},
      {"treeOn", &Settings::tree_on, kColours},
      {"treeSnow", &Settings::tree_snow, kColours},
      {"treeStar", &Settings::tree_star, kColours},
      {"treeGifts", &Settings::tree_gifts, kColours},
      {"treeGarland", &Settings::tree_garland, kColours},
      {"frostOn", &Settings::frost_on, kColours},
      {"winterOn", &Settings::winter_on, kColours},
      {"winterAuto", &Settings::winter_auto, kColours},
      {"countdownOn", &Settings::countdown_on, kColours},
      {"fireworksOn", &Settings::fireworks_on, kColours},
      {"ntpSettle", &Settings::ntp_settle, kColours},
      {"ntpSearchRing", &Settings::ntp_search_ring, kColours},
      {"particlesMixed", &Settings::particles_mixed, kColours},
      {"particlesFocusDim", &Settings::particles_focus_dim, kColours},
      {"particlesAutoOptimize", &Settings::particles_auto_optimize, kColours},
      {"particlesNewyearPages", &Settings::particles_newyear_pages, kColours},
      {"particlesNewyearChrome", &Settings::particles_newyear_chrome, kNoSteps},
      {"particlesPauseBattery", &Settings::particles_pause_battery, kNoSteps},
      {"particlesPauseMinimized", &Settings::particles_pause_minimized, kNoSteps},
      {"particlesPauseSettings", &Settings::particles_pause_settings, kNoSteps},
      {"addressRow", &Settings::address_row, kRelayout},
      {"bookmarksBar", &Settings::bookmarks_bar, kRelayout},
      {"toolbarHidden", &Settings::toolbar_hidden, kRelayout},
      {"panelLeft", &Settings::panel_left, kNoSteps},
      {"restore", &Settings::restore_session, kNoSteps},
      {"closeWarn", &Settings::close_warn, kNoSteps},
      {"lazyTabs", &Settings::lazy_tabs, kNoSteps},
      {"keepPinned", &Settings::keep_pinned, kNoSteps},
      {"energySaver", &Settings::energy_saver, kNoSteps},
      {"msHoverCards", &Settings::ms_hover_cards, kNoSteps},
      {"minimizeKeepMedia", &Settings::minimize_keep_media, kNoSteps},
      {"minimizePlaceholder", &Settings::minimize_placeholder, kNoSteps},
      {"warpAuto", &Settings::warp_auto, kNoSteps},
      {"permNotif", &Settings::perm_notifications, kNoSteps},
      {"permGeo", &Settings::perm_geolocation, kNoSteps},
      {"permCam", &Settings::perm_camera, kNoSteps},
      {"permMic", &Settings::perm_microphone, kNoSteps},
      {"allowMultiDl", &Settings::allow_multi_downloads, kNoSteps},
      {"autoClean", &Settings::auto_clean, kNoSteps},
      {"cleanHistory", &Settings::clean_history, kNoSteps},
      {"cleanCache", &Settings::clean_cache, kNoSteps},
      {"cleanCookies", &Settings::clean_cookies, kNoSteps},
      {"bkBookmarks", &Settings::backup_bookmarks, kNoSteps},
      {"bkSettings", &Settings::backup_settings, kNoSteps},
      {"bkHistory", &Settings::backup_history, kNoSteps},
      {"bkSession", &Settings::backup_session, kNoSteps},
      {"bkSpaces", &Settings::backup_spaces, kNoSteps},
      {"bkSets", &Settings::backup_sets, kNoSteps},
      {"bkReplace", &Settings::backup_replace, kNoSteps},
      {"passwordSaveOffer", &Settings::password_save_offer, kNoSteps},
      {"passwordAutofill", &Settings::password_autofill, kNoSteps},
      {"passwordAutofillSingle", &Settings::password_autofill_single, kNoSteps},
      {"passwordGenerator", &Settings::password_generator, kNoSteps},
      {"passwordPrivateFill", &Settings::password_private_fill, kNoSteps},
      {"passwordBreachCheck", &Settings::password_breach_check, kNoSteps},
      {"passwordSubdomains", &Settings::password_subdomains, kNoSteps},
      // Switches with effects of their own (own_effects below).
      {"hw", &Settings::hw_accel, kNoSteps},
      {"bg", &Settings::bg_limit, kNoSteps},
      {"snow", &Settings::snow, kColours},
      {"particles", &Settings::particles, kColours},
      {"memSaver", &Settings::memory_saver, kNoSteps},
      {"dlGuard", &Settings::download_guard, kNoSteps},
      {"redirectGuard", &Settings::redirect_guard, kNoSteps},
      {"protection", &Settings::protection_on, kNoSteps},
      {"youtubeBlockAds", &Settings::youtube_block_ads, kNoSteps},
      {"mouseGestures", &Settings::mouse_gestures, kNoSteps},
      {"tabMetrics", &Settings::tab_metrics, kNoSteps},
      {"adblockRulesAuto", &Settings::adblock_rules_auto_update, kNoSteps},
      {"userscriptsEnabled", &Settings::userscripts_enabled, kNoSteps},
      {"userscriptsPrivate", &Settings::userscripts_private, kNoSteps},
      {"userscriptsCookies", &Settings::userscripts_cookies, kNoSteps},
      {"userscriptsCatalogSleazy", &Settings::userscripts_catalog_sleazy, kNoSteps},
  };
  return rows;
}

// Null for an unknown name, which is how the callers tell that there is nothing to flip.
const SwitchRow* find_switch(std::string_view name) {
  const auto& rows = switch_rows();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const SwitchRow& r) { return r.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

void status_on_off(SettingsHost& host, bool on, const char* on_text, const char* off_text) {
  host.set_status(on ? on_text : off_text);
}

void protection_effects(SettingsHost& host) {
  host.page_scripts();
  host.protection_push();
}

// Publishes all three guard cells whichever switch changed, then picks the status text by name.
// The last branch stands for "protection", the only other name own_effects passes in.
void guard_effects(SettingsHost& host, std::string_view name, bool on) {
  host.guard_flags();
  if (name == "dlGuard") {
    status_on_off(host, on, "Опасные загрузки будут придерживаться до подтверждения.",
                  "Проверка опасных загрузок выключена.");
  } else if (name == "redirectGuard") {
    status_on_off(host, on, "Предупреждения о подозрительных переходах включены.",
                  "Предупреждения о подозрительных переходах выключены.");
  } else {
    status_on_off(host, on, "Защита включена. Реклама и трекеры блокируются.",
                  "Защита выключена. Сайты будут открываться как есть.");
  }
}

// The own effects of the switches that have any, after the member is stored.
void own_effects(SettingsHost& host, std::string_view name, bool on) {
  // A reference into the store, so what the branches change here is part of the save that
  // apply_toggle makes afterwards.
  Settings& s = host.store().settings;
  if (name == "hw" || name == "bg") {
    // Only the message: the stored value is not applied to the running browser here.
    host.set_status("Применится после перезапуска браузера.");
  } else if (name == "snow") {
    // Snow and particles exclude each other, so switching snow on puts particles out and sets
    // their type to snow. Switching snow off leaves the particle settings alone.
    if (on) s.particles = false, s.particles_type = "snow";
  } else if (name == "particles") {
    // Cleared for both values of `on`. When snow alone is running, toggled_value gives false for
    // "particles", and this line is what then stops the snow.
    s.snow = false;
  } else if (name == "memSaver") {
    // The mode follows the switch, so a different mode chosen earlier is replaced: on gives
    // "balanced", off gives "off".
    s.memory_saver_mode = on ? "balanced" : "off";
  } else if (name == "dlGuard" || name == "redirectGuard") {
    guard_effects(host, name, on);
  } else if (name == "protection") {
    // The switch's cell first: the push hands its new value to the engine.
    guard_effects(host, name, on);
    protection_effects(host);
  } else if (name == "youtubeBlockAds") {
    // The new rules and page scripts go out before the video tabs are recreated, so the fresh tabs
    // start after the change.
    protection_effects(host);
    host.recreate_video_tabs();
    status_on_off(host, on, "Блокировка рекламы на YouTube включена.", "Блокировка рекламы на YouTube выключена.");
  } else if (name == "mouseGestures") {
    // The gestures cell is written inside protection_push, which is why a gesture switch goes this
    // way.
    protection_effects(host);
  } else if (name == "tabMetrics") {
    // Makes the next sample due at once instead of after a full interval.
    if (on) host.metrics_due();
    status_on_off(host, on, "Оценка памяти по вкладкам включена.", "Оценка памяти по вкладкам выключена.");
  } else if (name == "adblockRulesAuto") {
    // An address of spaces alone counts as no source.
    const bool has_source = !base::trim(s.adblock_rules_url).empty();
    if (!on) host.set_status("Автообновление правил выключено.");
    // With a source, no status is set here, only the check is started; without one, the line below
    // reports that the switch is on.
    if (on && has_source) host.start_rules_check();
    if (on && !has_source) host.set_status("Автообновление правил включено.");
  } else if (name.starts_with("userscripts")) {
    // Matched by prefix, so every switch whose name begins this way lands here. The text goes by
    // the main switch and not by `on`: turning userscriptsCookies off while scripts are enabled
    // still reports them as enabled.
    host.page_scripts();
    host.set_status(s.userscripts_enabled ? "Пользовательские скрипты включены. Перезагрузи страницы, чтобы применить."
                                          : "Пользовательские скрипты выключены.");
  }
}

}  // namespace

// Reads only, so a caller can learn the next value without changing anything.
std::optional<bool> toggled_value(const settings::Settings& settings, std::string_view name) {
  const SwitchRow* row = find_switch(name);
  if (!row) return std::nullopt;
  // Particles on gives false; particles off with snow on also gives false, since the two count as
  // one effect; both off gives true.
  if (name == "particles") return settings.particles ? false : !settings.snow;
  return !(settings.*(row->member));
}

// Sets the value given instead of flipping, so a repeated call with the same `on` stores the same
// value but runs every step again.
bool apply_toggle(SettingsHost& host, std::string_view name, bool on) {
  const SwitchRow* row = find_switch(name);
  if (!row) return false;
  // Stored before own_effects, whose host calls publish the value they find in the store.
  host.store().settings.*(row->member) = on;
  own_effects(host, name, on);
  // Runs for every switch, not just the perm ones, so the shared permission bits are refreshed
  // after any toggle.
  host.permission_bits();
  // Cleared before the save, so the store is written without the old history.
  if (name == "aiSave" && !on) host.store().ai_history.clear();
  host.save();
  // Colours or layout, as the row's flags ask.
  run_steps(host, row->after);
  host.push();
  return true;
}

bool toggle_setting(SettingsHost& host, std::string_view name) {
  const auto on = toggled_value(host.store().settings, name);
  // `on` is tested for holding a value, not for being true: a switch going to false is applied as
  // well.
  return on && apply_toggle(host, name, *on);
}

}  // namespace lumra::app::settings_cmds
