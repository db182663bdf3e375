/*
 * Repairs a settings record in place. sanitize_settings passes it through four group functions: an
 * out-of-range number mostly moves to the nearest bound, while a text outside its set, a bad
 * colour or a bad date is replaced by a fixed fallback. Those fallbacks repeat the defaults in
 * settings_table.hpp, so a default changed there needs the same change here. season.cpp reads the
 * winter dates with the same parser, so both agree on what counts as a date.
 */
#include "settings/sanitize.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "base/text.hpp"

namespace lumra::settings {

namespace {

// The match is exact, without trimming or lower-casing, so a theme of "Light" becomes "dark". The
// fallback must itself be in the allowed list, because it is assigned unchecked.
void keep_one_of(std::string& value, std::initializer_list<std::string_view> allowed,
                 std::string_view fallback) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) value = fallback;
}

void at_most(std::uint32_t& value, std::uint32_t max) { value = std::min(value, max); }

void clamp_u32(std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
  value = std::clamp(value, min, max);
}

// plow_color and particles_color: a colour or "auto", any case, blanks around.
void keep_color_or_auto(std::string& value) {
  std::string lowered = base::to_ascii_lower(base::trim(value));
  // For example " AUTO " becomes "auto", "#FFAA00" becomes "#ffaa00" and "red" becomes "auto".
  value = (lowered == "auto" || is_hex_color(lowered)) ? std::move(lowered) : std::string("auto");
}

// A valid text stays as written, blanks and missing zeros included: " 1-5 " is kept, since
// parse_month_day accepts it on every read.
void keep_month_day(std::string& value, std::string_view fallback) {
  if (!parse_month_day(value)) value = fallback;
}

// Takes one optional "+" and then digits only; a lone "+" is refused. The 64-bit total is checked
// after each digit, so it stays far below overflow however long the text is: "4294967296" is
// refused at its last digit.
std::optional<std::uint32_t> parse_u32_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (!base::is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void sanitize_look(Settings& s) {
  keep_one_of(s.theme, {"amoled", "light", "dark"}, "dark");
  s.accent = normalize_hex_color(s.accent, "#4fd1ff");
  s.accent2 = normalize_hex_color(s.accent2, "#8b7cff");
  keep_one_of(s.tab_shape, {"pill", "square", "rounded"}, "rounded");
  at_most(s.ui_radius, 18);
  keep_one_of(s.ui_font, {"segoe", "arial", "georgia", "consolas", "system"}, "segoe");
  keep_one_of(s.ui_style, {"firefox", "chrome", "helium", "lumra", "apple"}, "chrome");
  keep_one_of(s.newtab_search_style, {"firefox", "chrome", "lumra"}, "chrome");
  keep_one_of(s.download_style, {"bubble", "panel"}, "panel");
  clamp_u32(s.ui_opacity, 60, 100);
  at_most(s.ui_blur, 24);
}

void sanitize_particles(Settings& s) {
  keep_one_of(s.particles_type,
              {"stars", "leaves", "sakura", "sparks", "firefly", "bubbles", "newyear", "confetti",
               "snow", "rain", "dust"},
              "stars");
  // Unlike the clamped members, a count outside 10 to 5000 goes back to the default: 6000 becomes
  // 60, not 5000.
  if (s.particles_count < 10 || s.particles_count > 5000) s.particles_count = 60;
  s.particles_newyear_color = normalize_hex_color(s.particles_newyear_color, "#ff5f6d");
  clamp_u32(s.particles_scale, 40, 200);
  clamp_u32(s.particles_speed, 20, 200);
  s.particles_wind = std::clamp(s.particles_wind, -100, 100);
  clamp_u32(s.particles_opacity, 20, 100);
  at_most(s.particles_turbulence, 100);
  at_most(s.particles_gravity, 100);
  // Only 3 and 4 are possible results: 0 to 3 give 3, anything larger gives 4.
  s.particles_layers = s.particles_layers < 4 ? 3 : 4;
  at_most(s.particles_gusts, 100);
}

void sanitize_decorations(Settings& s) {
  s.decor_thickness = s.decor_thickness == 0 ? 1 : std::min<std::uint32_t>(s.decor_thickness, 6);
  at_most(s.decor_melt, 100);
  clamp_u32(s.plow_interval, 20, 600);
  clamp_u32(s.plow_speed, 30, 200);
  clamp_u32(s.plow_size, 60, 140);
  clamp_u32(s.garland_bright, 20, 100);
  clamp_u32(s.garland_size, 60, 160);
  clamp_u32(s.garland_step, 24, 72);
  keep_one_of(s.garland_mode, {"multi", "warm", "cold", "off"}, "warm");
  keep_one_of(s.garland_shape, {"star", "ball", "candle", "classic", "snowflake"}, "classic");
  keep_one_of(s.garland_anim, {"fade", "blink", "chase", "steady", "random"}, "steady");
  clamp_u32(s.tree_size, 60, 160);
  at_most(s.tree_toys, 24);
  at_most(s.tree_wind, 100);
  keep_one_of(s.tree_pos, {"right", "left"}, "right");
  keep_one_of(s.tree_colors, {"multi", "warm", "cold"}, "multi");
  keep_month_day(s.winter_start, "12-01");
  // Each date is repaired on its own and their order is not checked, because a start after the end
  // is a valid window over the new year.
  keep_month_day(s.winter_end, "01-14");
  keep_color_or_auto(s.plow_color);
}

void sanitize_rest(Settings& s) {
  keep_one_of(s.particles_dir, {"up", "auto", "down"}, "auto");
  keep_one_of(s.particles_color_mode, {"auto", "theme", "single", "rainbow"}, "auto");
  keep_color_or_auto(s.particles_color);
  // The wallpaper is one of the nine look members but is checked here, so sanitize_look alone does
  // not cover a whole look.
  keep_one_of(s.wallpaper,
              {"none", "grid", "dots", "soft", "gradient", "aurora", "chrome", "sunset", "forest",
               "shapes", "firefox", "lumra", "solid", "paper", "dunes", "waves", "space",
               "mountains"},
              "none");
  keep_one_of(s.userscripts_update_mode, {"auto", "ask", "off"}, "ask");
  s.userscripts_max_storage_mb =
      s.userscripts_max_storage_mb == 0 ? 1 : std::min<std::uint32_t>(s.userscripts_max_storage_mb, 50);
}

}  // namespace

bool is_hex_color(std::string_view text) {
  // The size test comes first because front() must not be called on an empty view.
  if (text.size() != 7 || text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), base::is_ascii_hex_digit);
}

std::string normalize_hex_color(std::string_view text, std::string_view fallback) {
  std::string_view trimmed = base::trim(text);
  if (!is_hex_color(trimmed)) return std::string(fallback);
  return base::to_ascii_lower(trimmed);
}

std::optional<MonthDay> parse_month_day(std::string_view text) {
  static constexpr std::uint32_t kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::string_view trimmed = base::trim(text);
  // The split is at the first dash, so in "12-01-05" the day part is "01-05", which the digit
  // check refuses.
  std::size_t dash = trimmed.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto month = parse_u32_part(trimmed.substr(0, dash));
  auto day = parse_u32_part(trimmed.substr(dash + 1));
  if (!month || !day || *month < 1 || *month > 12) return std::nullopt;
  // The month is known to be 1 to 12 by now, which keeps the index in range. "04-31" reads entry
  // 3, which is 30, and is refused.
  if (*day < 1 || *day > kDaysInMonth[*month - 1]) return std::nullopt;
  return MonthDay{*month, *day};
}

void sanitize_settings(Settings& settings) {
  // Each rule touches only its own member, so grouping them keeps the result.
  sanitize_look(settings);
  sanitize_particles(settings);
  sanitize_decorations(settings);
  sanitize_rest(settings);
}

}  // namespace lumra::settings
