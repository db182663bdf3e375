/*
 * Builds the new-tab page by replacing the template's placeholders with texts made from the
 * settings and the quick sites. build_ntp_html gathers the inputs, has fill_ntp_page do the
 * replacing and keeps the result in the App. The small helpers turn settings into the words, CSS
 * classes and font lists the page receives, most with a fallback for values they do not know. The
 * kept page is reused only while the winter flag matches the one it was built with, so that flag
 * is worked out on every call, before the cache is looked at.
 */
#include "app/newtab/ntp_page.hpp"

#include <algorithm>
#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "assets/assets.hpp"
#include "search/html_text.hpp"
#include "settings/season.hpp"

namespace lumra::app::newtab {
namespace {

// The particles pause on battery below the saver's threshold; an unknown
// power state counts as mains.
bool energy_low(const App& app) {
  const auto& st = app.store.settings;
  // The comparison is strict: with a threshold of 20, a battery at 20 percent still shows
  // particles and one at 19 does not.
  return st.energy_saver && app.tabs.on_ac == 0 && app.tabs.battery_percent < st.energy_threshold_pct;
}

// Written out as words because std::to_string would turn a bool into 1 or 0.
std::string flag(bool on) { return on ? "true" : "false"; }

// Either switch is enough to show particles, and low energy overrides both.
bool particles_on(const NtpInputs& in) {
  const auto& s = in.settings;
  return (s.snow || s.particles) && !in.energy_low;
}

// The order of the tests matters. "newyear" barred from pages becomes snow or stars first, even
// with particles on. Otherwise the chosen type wins over snow when both switches are on; with only
// snow on, a saved type of "stars" still gives "snow". With both off the saved type is passed on,
// though particles_on then reports false.
std::string particles_type(const settings::Settings& s) {
  if (s.particles_type == "newyear" && !s.particles_newyear_pages) return s.snow ? "snow" : "stars";
  if (s.particles) return s.particles_type;
  if (s.snow) return "snow";
  return s.particles_type;
}

std::string search_engine_name(const std::string& engine) {
  if (engine == "google" || engine == "own") return engine;
  return "ddg";
}

// Helium carries the chrome class as well, so rules for chrome apply to it too; an unknown style
// falls back to chrome alone.
std::string style_classes(const std::string& ui_style) {
  if (ui_style == "lumra") return "style-lumra";
  if (ui_style == "apple") return "style-apple";
  if (ui_style == "firefox") return "style-firefox";
  if (ui_style == "helium") return "style-chrome style-helium";
  return "style-chrome";
}

std::string font_list(const std::string& ui_font) {
  if (ui_font == "arial") return "Arial, sans-serif";
  if (ui_font == "georgia") return "Georgia, serif";
  if (ui_font == "consolas") return "Consolas, monospace";
  if (ui_font == "system") return "system-ui, \"Segoe UI\", sans-serif";
  return "\"Segoe UI\", system-ui, sans-serif";
}

// Takes milliseconds and answers in local time, so the day turns at local midnight. tm_mon counts
// from 0, hence the +1: December is 11 there and 12 here. A time that cannot be converted counts
// as 1 January.
settings::MonthDay local_month_day(std::uint64_t unix_millis) {
  const std::time_t now = static_cast<std::time_t>(unix_millis / 1000);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {1, 1};
  return {static_cast<std::uint32_t>(local.tm_mon + 1), static_cast<std::uint32_t>(local.tm_mday)};
}

}  // namespace

const std::vector<storage::Shortcut>& default_shortcuts() {
  // Built once on the first call and kept for the program's life, so callers may hold the
  // reference.
  static const std::vector<storage::Shortcut> kDefaults = {
      {"Gmail", "https://mail.google.com/"},
      {"YouTube", "https://www.youtube.com/"},
      {"Карты", "https://www.google.com/maps"},
      {"Переводчик", "https://translate.google.com/"},
      {"ВКонтакте", "https://vk.com/"},
      {"GitHub", "https://github.com/"},
      {"Steam", "https://store.steampowered.com/"},
      {"Википедия", "https://ru.wikipedia.org/"},
      {"Музыка", "#music"},
  };
  return kDefaults;
}

std::string shortcuts_json(const std::vector<storage::Shortcut>& shortcuts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : shortcuts) list.push_back({{"title", s.title}, {"url", s.url}});
  std::string text;
  try {
    text = list.dump();
  } catch (const nlohmann::json::exception&) {
    // One bad title or address empties the whole list, not just its own entry.
    return "[]";  // a text that is no UTF-8 cannot be written
  }
  // Inside a script element "<" may start "</script" or "<!--"; U+2028 and
  // U+2029 end a line in older script grammars.
  search::replace_every(text, "<", "\\u003c");
  search::replace_every(text, "\u2028", "\\u2028");
  search::replace_every(text, "\u2029", "\\u2029");
  return text;
}

std::string fill_ntp_page(std::string_view page_template, const NtpInputs& in) {
  const settings::Settings& s = in.settings;
  // Both choices are existing vectors, so this binds a reference without copying.
  const auto& sites = in.shortcuts.empty() ? default_shortcuts() : in.shortcuts;
  // Replacement follows this order, and text put in by one entry is searched for the names after
  // it. The shortcuts stay last so that a site titled "{{THEME}}" keeps its title. The particle
  // count is held to 10 to 5000: 3 becomes 10 and 9000 becomes 5000.
  const std::pair<std::string_view, std::string> values[] = {
      {"{{PARTICLES}}", flag(particles_on(in))},
      {"{{PARTICLES_TYPE}}", particles_type(s)},
      {"{{PARTICLES_COUNT}}", std::to_string(std::clamp<std::uint32_t>(s.particles_count, 10, 5000))},
      {"{{PARTICLES_COLOR}}", s.particles_color},
      {"{{PARTICLES_COLOR_MODE}}", s.particles_color_mode},
      {"{{PARTICLES_NEWYEAR_COLOR}}", s.particles_newyear_color},
      {"{{PARTICLES_AUTOOPT}}", flag(s.particles_auto_optimize)},
      {"{{PARTICLES_SCALE}}", std::to_string(s.particles_scale)},
      {"{{PARTICLES_MIXED}}", flag(s.particles_mixed)},
      {"{{PARTICLES_SPEED}}", std::to_string(s.particles_speed)},
      {"{{PARTICLES_WIND}}", std::to_string(s.particles_wind)},
      {"{{PARTICLES_DIR}}", s.particles_dir},
      {"{{PARTICLES_OPACITY}}", std::to_string(s.particles_opacity)},
      {"{{PARTICLES_TURB}}", std::to_string(s.particles_turbulence)},
      {"{{PARTICLES_GRAVITY}}", std::to_string(s.particles_gravity)},
      {"{{PARTICLES_LAYERS}}", std::to_string(s.particles_layers)},
      {"{{PARTICLES_GUSTS}}", std::to_string(s.particles_gusts)},
      {"{{PARTICLES_FOCUS_DIM}}", flag(s.particles_focus_dim)},
      {"{{WINTER_ACTIVE}}", flag(in.winter)},
      {"{{NTP_SETTLE}}", flag(s.ntp_settle)},
      {"{{NTP_SEARCH_RING}}", flag(s.ntp_search_ring)},
      {"{{COUNTDOWN_ON}}", flag(s.countdown_on)},
      {"{{FROST_ON}}", flag(s.frost_on)},
      {"{{FIREWORKS_ON}}", flag(s.fireworks_on)},
      {"{{TREE_ON}}", flag(s.tree_on)},
      {"{{TREE_POS}}", s.tree_pos},
      {"{{TREE_SIZE}}", std::to_string(s.tree_size)},
      {"{{TREE_TOYS}}", std::to_string(s.tree_toys)},
      {"{{TREE_SNOW}}", flag(s.tree_snow)},
      {"{{TREE_STAR}}", flag(s.tree_star)},
      {"{{TREE_GIFTS}}", flag(s.tree_gifts)},
      {"{{TREE_WIND}}", std::to_string(s.tree_wind)},
      {"{{TREE_GARLAND}}", flag(s.tree_garland)},
      {"{{TREE_COLORS}}", s.tree_colors},
      {"{{ANIM}}", flag(s.anim)},
      {"{{THEME}}", s.theme},
      {"{{SEARCH_ENGINE}}", search_engine_name(s.search_engine)},
      {"{{SEARCH_STYLE}}", "search-" + s.newtab_search_style},
      {"{{STYLE}}", style_classes(s.ui_style)},
      {"{{ACCENT}}", s.accent},
      {"{{ACCENT2}}", s.accent2},
      {"{{FONT}}", font_list(s.ui_font)},
      {"{{WALL}}", "wall-" + s.wallpaper},
      {"{{SHORTCUTS}}", shortcuts_json(sites)},
  };
  std::string page(page_template);
  // The closing braces are part of each name, so "{{ACCENT}}" does not match inside "{{ACCENT2}}".
  for (const auto& [name, value] : values) search::replace_every(page, name, value);
  return page;
}

std::string build_ntp_html(App& app) {
  const bool winter = settings::winter_decor_active_on(app.store.settings, local_month_day(app.clock->unix_millis()));
  auto& cache = app.ai.ntp_cache;
  // A date crossing the winter window changes the page without any setting changing, so a kept
  // page alone is not enough.
  if (cache && app.ai.ntp_cache_winter == winter) return *cache;
  // The inputs hold references into the App's store and serve only for this call.
  const NtpInputs inputs{app.store.settings, app.store.shortcuts, energy_low(app), winter};
  std::string page = fill_ntp_page(assets::get(assets::kNewTabPage), inputs);
  cache = page;
  // Must be stored together with the page, or the next call would compare against the wrong
  // season.
  app.ai.ntp_cache_winter = winter;
  return page;
}

}  // namespace lumra::app::newtab
