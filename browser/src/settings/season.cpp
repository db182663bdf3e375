/*
 * Decides whether the winter decorations show on a given date, and applies seasonal presets to a
 * settings record. A preset is spread over two tables joined by id: the particle table decides
 * whether an id is known, and the winter table holds the extra values of the winter ones. An id
 * found only in the first table switches the winter decorations off.
 */
#include "settings/season.hpp"

#include <algorithm>
#include <ctime>
#include <optional>

namespace lumra::settings {

namespace {

struct ParticlePreset {
  std::string_view id;
  std::string_view type;
  U32 count, scale, speed;
  I32 wind;
  std::string_view dir;
  U32 opacity, turbulence, gravity, layers, gusts;
};

// Rows are filled by position, so swapped numbers of the same type still compile. The values lie
// within what sanitize_settings allows, so sanitising does not alter an applied preset; new rows
// should keep to that.
constexpr ParticlePreset kParticlePresets[] = {
    {"autumn", "leaves", 80, 95, 65, -15, "auto", 90, 55, 30, 4, 45},
    {"sakura", "sakura", 90, 85, 50, 10, "auto", 85, 60, 15, 4, 30},
    {"fireflies", "firefly", 60, 100, 45, 0, "auto", 100, 30, 0, 4, 10},
    {"newyear", "newyear", 180, 100, 90, 0, "auto", 100, 35, 45, 4, 20},
    {"blizzard", "snow", 900, 95, 180, 55, "auto", 85, 85, 85, 4, 80},
    {"quiet-snow", "snow", 120, 85, 60, 0, "down", 90, 15, 40, 3, 10},
};

struct WinterPreset {
  std::string_view id;
  U32 thickness, melt, plow_interval, plow_speed, plow_size;
  std::string_view garland_mode;
  // Empty means the user's own brightness is left as it is.
  std::optional<U32> garland_bright;
};

const WinterPreset kWinterPresets[] = {
    {"newyear", 3, 15, 90, 55, 100, "warm", 70},
    {"blizzard", 4, 6, 45, 120, 115, "off", std::nullopt},
    {"quiet-snow", 2, 12, 120, 45, 85, "off", std::nullopt},
};

void set_particles(Settings& s, const ParticlePreset& p) {
  s.particles_type = p.type;
  s.particles_count = p.count;
  s.particles_scale = p.scale;
  s.particles_speed = p.speed;
  s.particles_wind = p.wind;
  s.particles_dir = p.dir;
  s.particles_opacity = p.opacity;
  s.particles_turbulence = p.turbulence;
  s.particles_gravity = p.gravity;
  s.particles_layers = p.layers;
  s.particles_gusts = p.gusts;
}

void winter_off(Settings& s) {
  s.particles_newyear_pages = false;
  // Both flags must be cleared, since either one can make winter_decor_active_on return true.
  s.winter_auto = false;
  s.winter_on = false;
  s.decor_settle = false;
  s.plow_on = false;
  s.garland_mode = "off";
  s.countdown_on = false;
  s.frost_on = false;
  s.fireworks_on = false;
  s.ntp_settle = false;
}

void winter_on(Settings& s, const WinterPreset& w) {
  default_winter_dates(s);
  s.decor_settle = true;
  s.plow_on = true;
  s.decor_thickness = w.thickness;
  s.decor_melt = w.melt;
  s.plow_interval = w.plow_interval;
  s.plow_speed = w.plow_speed;
  s.plow_size = w.plow_size;
  s.garland_mode = w.garland_mode;
  if (w.garland_bright) s.garland_bright = *w.garland_bright;
  s.countdown_on = true;
  s.frost_on = false;
  s.fireworks_on = true;
  s.ntp_settle = true;
  if (w.id == "newyear") {
    s.particles_newyear_pages = true;
    s.particles_newyear_chrome = false;
  }
}

}  // namespace

bool winter_decor_active_on(const Settings& settings, MonthDay today) {
  if (settings.winter_on) return true;
  if (!settings.winter_auto) return false;
  auto start = parse_month_day(settings.winter_start);
  auto end = parse_month_day(settings.winter_end);
  if (!start || !end) return false;
  // Pairs compare by month, then day, and both ends count. With 12-01 to 01-14 the start is the
  // later one, so the last line decides: 12-25 passes the first test, 01-10 the second, and 07-01
  // neither.
  if (*start <= *end) return *start <= today && today <= *end;
  return today >= *start || today <= *end;  // the window runs over the new year
}

bool winter_decor_active(const Settings& settings) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the local date cannot be had, 1 January stands in, which lies inside the default window;
  // winter_on still decides first.
  if (localtime_r(&now, &local) == nullptr) return winter_decor_active_on(settings, {1, 1});
  // tm_mon counts from 0 and tm_mday from 1, so only the month is shifted.
  return winter_decor_active_on(settings, {static_cast<std::uint32_t>(local.tm_mon + 1),
                                           static_cast<std::uint32_t>(local.tm_mday)});
}

// Sets only members that set_particles leaves alone, so the two calls do not overwrite each other.
// A particle colour the user chose is lost here.
void default_season_auto(Settings& s) {
  s.snow = false;
  s.particles = true;
  s.particles_color_mode = "auto";
  s.particles_color = "auto";
  s.particles_mixed = true;
  s.particles_focus_dim = true;
  s.particles_pause_minimized = true;
  s.particles_pause_battery = true;
  s.particles_auto_optimize = false;
}

void default_winter_dates(Settings& s) {
  s.winter_auto = true;
  // With this set the decorations show on any date; the window counts only once winter_on is false
  // again.
  s.winter_on = true;
  s.winter_start = "12-01";
  s.winter_end = "01-14";
}

bool apply_season_preset(Settings& settings, std::string_view id) {
  const auto* particles = std::find_if(std::begin(kParticlePresets), std::end(kParticlePresets),
                                       [&](const ParticlePreset& p) { return p.id == id; });
  // Leaving before the first write is what keeps the record unchanged for an unknown id.
  if (particles == std::end(kParticlePresets)) return false;
  default_season_auto(settings);
  set_particles(settings, *particles);
  const auto* winter = std::find_if(std::begin(kWinterPresets), std::end(kWinterPresets),
                                    [&](const WinterPreset& w) { return w.id == id; });
  if (winter == std::end(kWinterPresets)) {
    winter_off(settings);
  } else {
    winter_on(settings, *winter);
  }
  return true;
}

}  // namespace lumra::settings
