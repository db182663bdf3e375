#include "app/state/settings_mirrors.hpp"

#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumra::app::state {
namespace {

// A persisted key and, when the view model names it otherwise than its
// lowerCamelCase UI name, that name.
struct Mirror {
  std::string_view key;
  std::string_view view_name = {};
};

// ai_key, userscripts_tip_shown, the garland members and the bookkeeping
// members are left out on purpose: the page has no use for them, and the key
// is a secret.
constexpr Mirror kMirrors[] = {
    // protection, ad blocking, downloads
    {"protection_on"}, {"redirect_guard"}, {"download_guard"}, {"download_style"}, {"allow_multi_downloads"},
    {"mouse_gestures"}, {"tab_metrics"}, {"lazy_tabs"}, {"youtube_block_ads"},
    // cleaning, close warning, backup
    {"clean_history"}, {"clean_cache"}, {"clean_cookies"}, {"auto_clean"}, {"auto_clean_days"}, {"close_warn"},
    {"backup_bookmarks", "bkBookmarks"}, {"backup_settings", "bkSettings"}, {"backup_history", "bkHistory"},
    {"backup_session", "bkSession"}, {"backup_spaces", "bkSpaces"}, {"backup_sets", "bkSets"},
    {"backup_replace", "bkReplace"},
    // look
    {"accent"}, {"accent2"}, {"tab_shape"}, {"ui_radius"}, {"ui_font"}, {"ui_style"}, {"bookmarks_bar"},
    {"sync_folder"}, {"ui_opacity"}, {"ui_blur"}, {"wallpaper"}, {"window_mode"}, {"toolbar_hidden"},
    {"panel_left"}, {"address_row"}, {"warp_auto"},
    // passwords, userscripts, translation, AI
    {"password_save_offer"}, {"password_autofill"}, {"password_generator"}, {"password_private_fill"},
    {"password_autolock_min"}, {"password_breach_check"}, {"password_tip_shown"}, {"password_autofill_single"},
    {"password_subdomains"}, {"userscripts_enabled"}, {"userscripts_private"}, {"userscripts_cookies"},
    {"userscripts_catalog_sleazy"}, {"userscripts_update_mode"}, {"userscripts_max_storage_mb"},
    {"translate_lang"}, {"ai_on"}, {"ai_save"}, {"ai_endpoint"}, {"ai_model_custom"},
    // appearance, particles, seasonal decorations
    {"theme"}, {"snow"}, {"particles_count"}, {"particles_color"}, {"particles_color_mode"}, {"particles_scale"},
    {"particles_mixed"}, {"particles_speed"}, {"particles_wind"}, {"particles_dir"}, {"particles_opacity"},
    {"particles_turbulence"}, {"particles_gravity"}, {"particles_layers"}, {"particles_gusts"},
    {"particles_focus_dim"}, {"particles_pause_minimized"}, {"particles_pause_battery"},
    {"particles_pause_settings"}, {"particles_auto_optimize"}, {"particles_newyear_color"},
    {"particles_newyear_pages"}, {"particles_newyear_chrome"}, {"winter_auto"}, {"winter_on"}, {"winter_start"},
    {"winter_end"}, {"decor_settle"}, {"decor_thickness"}, {"decor_melt"}, {"plow_on"}, {"plow_interval"},
    {"plow_speed"}, {"plow_size"}, {"plow_color"}, {"tree_on"}, {"tree_pos"}, {"tree_size"}, {"tree_toys"},
    {"tree_snow"}, {"tree_star"}, {"tree_gifts"}, {"tree_wind"}, {"tree_garland"}, {"tree_colors"},
    {"countdown_on"}, {"frost_on"}, {"fireworks_on"}, {"ntp_settle"}, {"ntp_search_ring"}, {"glow"}, {"anim"},
    // music proxy, search and start
    {"proxy_on"}, {"proxy_kind"}, {"proxy_host"}, {"proxy_port"}, {"newtab_search_style"}, {"homepage"},
    {"restore_session"},
    // Memory Saver
    {"memory_saver"}, {"freeze_minutes", "freezeSetting"}, {"discard_minutes", "discardSetting"},
    {"memory_pressure_pct", "memoryPressure"}, {"max_active_tabs"}, {"keep_pinned"}, {"energy_saver"},
    {"energy_threshold_pct", "energyThreshold"}, {"ms_exceptions"}, {"ms_fast"}, {"ms_tip_dismissed"},
    {"ms_hover_cards"}, {"minimize_mode"}, {"minimize_minutes"}, {"minimize_keep_media"},
    {"minimize_placeholder"}, {"idle_minutes"}, {"ram_limit_mb", "ramLimit"}, {"ms_evicted_total", "msEvicted"},
    {"ms_freed_total_mb", "msFreed"},
    // engine and default site permissions
    {"hw_accel"}, {"bg_limit"}, {"perm_notifications"}, {"perm_geolocation"}, {"perm_camera"},
    {"perm_microphone"},
};

nlohmann::json member_value(const settings::Settings& s, const settings::MemberPointer& p) {
  return std::visit([&](auto ptr) { return nlohmann::json(s.*ptr); }, p);
}

// The mirrors this build has, with their members and view names, resolved
// once: every push writes them all.
struct ResolvedMirror {
  std::size_t member;
  std::string name;
};

const std::vector<ResolvedMirror>& resolved_mirrors() {
  static const std::vector<ResolvedMirror> list = [] {
    std::vector<ResolvedMirror> out;
    const auto& members = settings::settings_members();
    for (const Mirror& m : kMirrors) {
      const auto index = settings::find_settings_key(m.key);
      if (!index) continue;  // a member this build does not have
      out.push_back({*index, std::string(m.view_name.empty() ? members[*index].ui_name : m.view_name)});
    }
    return out;
  }();
  return list;
}

}  // namespace

void write_settings_mirrors(const settings::Settings& s, nlohmann::json& view) {
  const auto& members = settings::settings_members();
  if (view.is_null()) view = nlohmann::json::object();
  auto& map = view.get_ref<nlohmann::json::object_t&>();
  for (const ResolvedMirror& m : resolved_mirrors()) map.insert_or_assign(m.name, member_value(s, members[m.member].pointer));
}

}  // namespace lumra::app::state
