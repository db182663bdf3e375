/*
 * Puts settings back to their defaults, either the whole record or the members listed for one
 * section, and then brings the rest of the application into line through the host. The section
 * table drives both the list of sections and the section reset, so one new row extends both.
 * Members are always changed first, because the refresh steps read the settings and site rules
 * from the store. Both resets save before they push.
 */
#include "app/settings_cmds/reset_settings.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "app/settings_cmds/member_copy.hpp"

namespace lumra::app::settings_cmds {
namespace {

// The keys are the persisted member names, such as "ui_radius", and not the "set" command keys,
// such as "uiRadius". copy_members asserts on an unknown name in debug builds and skips it
// otherwise.
struct SectionRow {
  SettingsSection section;
  std::vector<std::string_view> keys;
};

// A member may belong to two sections: sync_folder is listed under both "look" and "sync", so
// resetting either one clears it. A section may also have no keys, like "extra"; its reset copies
// nothing but still refreshes, saves and reports.
const std::vector<SectionRow>& section_rows() {
  static const std::vector<SectionRow> rows = {
      {{"search", "Поиск и старт"}, {"search_engine", "newtab_search_style", "homepage"}},
      {{"look", "Внешний вид"},
       {"theme", "snow", "particles", "particles_type", "particles_count", "particles_color", "particles_color_mode",
        "particles_mixed", "particles_scale", "particles_speed", "particles_wind", "particles_dir",
        "particles_opacity", "particles_turbulence", "particles_gravity", "particles_layers", "particles_gusts",
        "particles_focus_dim", "particles_pause_minimized", "particles_pause_battery", "winter_auto", "winter_start",
        "winter_end", "winter_on", "decor_settle", "plow_on", "decor_thickness", "decor_melt", "plow_interval",
        "plow_speed", "plow_size", "plow_color", "garland_mode", "garland_shape", "garland_anim", "tree_on",
        "tree_pos", "tree_size", "tree_toys", "tree_wind", "tree_snow", "tree_star", "tree_gifts", "tree_garland",
        "tree_colors", "garland_bright", "garland_size", "garland_step", "countdown_on", "frost_on", "fireworks_on",
        "ntp_settle", "ntp_search_ring", "particles_pause_settings", "particles_auto_optimize",
        "particles_newyear_color", "particles_newyear_pages", "particles_newyear_chrome", "glow", "anim", "accent",
        "accent2", "tab_shape", "ui_radius", "ui_font", "ui_opacity", "ui_blur", "wallpaper", "toolbar_hidden",
        "panel_left", "address_row", "window_mode", "toolbar_show_search", "toolbar_show_buttons",
        "toolbar_show_downloads", "profile_status", "sync_status", "ui_style", "bookmarks_bar", "sync_folder"}},
      {{"memory", "Память и вкладки"},
       {"restore_session", "memory_saver", "memory_saver_mode", "freeze_minutes", "discard_minutes",
        "memory_pressure_pct", "max_active_tabs", "keep_pinned", "energy_saver", "energy_threshold_pct",
        "ms_exceptions", "ms_fast", "ms_tip_dismissed", "ms_hover_cards", "idle_minutes", "ram_limit_mb", "hw_accel",
        "bg_limit", "close_warn", "mouse_gestures"}},
      {{"security", "Безопасность"}, {"protection_on", "redirect_guard", "download_guard", "tab_metrics", "lazy_tabs"}},
      {{"ads", "Реклама"}, {"youtube_block_ads", "adblock_rules_auto_update", "adblock_rules_url"}},
      {{"userscripts", "Скрипты и расширения"},
       {"userscripts_enabled", "userscripts_private", "userscripts_cookies", "userscripts_tip_shown",
        "userscripts_update_mode", "userscripts_catalog_sleazy", "userscripts_max_storage_mb"}},
      {{"privacy", "Приватность"},
       {"perm_notifications", "perm_geolocation", "perm_camera", "perm_microphone", "clean_history", "clean_cache",
        "clean_cookies", "auto_clean", "auto_clean_days", "backup_bookmarks", "backup_settings", "backup_history",
        "backup_session", "backup_spaces", "backup_sets", "backup_replace"}},
      {{"passwords", "Пароли"},
       {"password_autolock_min", "password_save_offer", "password_autofill", "password_generator",
        "password_private_fill", "password_breach_check", "password_tip_shown", "password_autofill_single",
        "password_subdomains"}},
      {{"ai", "LUMRA AI"}, {"ai_on", "ai_save", "ai_endpoint", "ai_key", "ai_model_custom"}},
      {{"sites", "Сайты и система"}, {"proxy_on", "proxy_kind", "proxy_host", "proxy_port", "warp_auto", "translate_lang"}},
      {{"sync", "Синхронизация"}, {"sync_folder"}},
      {{"downloads", "Загрузки"}, {"download_style"}},
      {{"extra", "Прочее"}, {}},
  };
  return rows;
}

// What both resets refresh after the members changed.
void refresh_after_reset(SettingsHost& host) {
  host.page_scripts();
  host.guard_flags();
  host.permission_bits();
  host.protection_push();
  host.save();
}

}  // namespace

// The list is built once from the section table, in table order. The returned span stays valid
// because the vector is static and is not changed afterwards.
std::span<const SettingsSection> settings_sections() {
  static const std::vector<SettingsSection> sections = [] {
    std::vector<SettingsSection> out;
    for (const auto& row : section_rows()) out.push_back(row.section);
    return out;
  }();
  return sections;
}

void reset_all_settings(SettingsHost& host) {
  host.store().settings = settings::default_settings();
  // The rules must be cleared before the refresh, since permission_bits builds its per-site map
  // from them and would otherwise bring the old entries back.
  host.store().site_rules.clear();
  refresh_after_reset(host);
  host.set_status("Настройки сброшены.");
  host.window_colours();
  host.push();
}

void reset_settings_section(SettingsHost& host, std::string_view id) {
  const settings::Settings defaults = settings::default_settings();
  const auto& rows = section_rows();
  auto row = std::find_if(rows.begin(), rows.end(), [&](const SectionRow& r) { return r.section.id == id; });
  // An unknown id leaves the settings untouched and skips the refresh and the save.
  if (row == rows.end()) {
    host.set_status("Неизвестный раздел настроек.");
    host.push();
    return;
  }
  settings::Settings& s = host.store().settings;
  // Only the listed members are taken from the defaults; the others keep their current values.
  copy_members(s, defaults, row->keys);
  // Follows the copy, which has just put search_engine back to its default. The flag is set here
  // as the searchEngine key sets it, so the engine counts as already migrated.
  if (id == "search") s.search_engine_migrated = true;
  // This member is not in the section's key list, so it is reset by hand together with
  // download_style.
  if (id == "downloads") s.allow_multi_downloads = false;
  refresh_after_reset(host);
  // Of the sections, these two repaint the window; a full reset does so regardless.
  if (id == "search" || id == "look") host.window_colours();
  host.set_status("Раздел «" + std::string(row->section.name) + "» сброшен. Остальные настройки не тронуты.");
  host.push();
}

}  // namespace lumra::app::settings_cmds
