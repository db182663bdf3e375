/*
 * Holds the built-in looks and handles the user's saved ones: naming, storing, finding, removing,
 * and reading or writing them as JSON. Presets and the current settings both become a ThemeProfile
 * through make_theme_profile, and copy_look carries a profile back into the settings. A look from
 * a file goes through parse_theme_file and then imported_look, which is where its values are
 * sanitised.
 */
#include "settings/looks.hpp"

#include <algorithm>
#include <array>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "settings/sanitize.hpp"

namespace lumra::settings {
namespace {

// Rows are filled by position, so the values must keep the order of ThemePreset's fields.
constexpr std::array<ThemePreset, 10> kPresets = {{
    {"dark-minimal", "Dark Minimal", "dark", "#8ab4f8", "#5f6368", "square", 4, "segoe", 100, 0, "none"},
    {"light-minimal", "Light Minimal", "light", "#0b57d0", "#5f6368", "square", 4, "segoe", 100, 0, "none"},
    {"cyberpunk", "Cyberpunk", "dark", "#00f0ff", "#ff00a8", "rounded", 8, "consolas", 100, 0, "grid"},
    {"gaming", "Gaming", "dark", "#ff4655", "#7c4dff", "rounded", 10, "segoe", 100, 6, "aurora"},
    {"glass", "Glass", "dark", "#9ad8ff", "#b39dff", "pill", 14, "segoe", 86, 20, "aurora"},
    {"amoled", "AMOLED", "amoled", "#00e5a0", "#00b0ff", "square", 2, "segoe", 100, 0, "none"},
    {"colorful", "Colorful", "light", "#ff5c8a", "#7c4dff", "pill", 16, "georgia", 100, 0, "dots"},
    {"maximal", "Maximal", "dark", "#ffd166", "#ff6b81", "rounded", 18, "georgia", 95, 12, "paper"},
    {"classic", "Classic", "light", "#0e8fce", "#6a5cff", "rounded", 10, "segoe", 100, 0, "none"},
    {"custom", "Custom", "dark", "#4fd1ff", "#8b7cff", "rounded", 10, "segoe", 100, 0, "none"},
}};

}  // namespace

std::span<const ThemePreset> theme_presets() { return kPresets; }

const ThemePreset* find_theme_preset(std::string_view id) {
  // The id must match exactly, case included. The returned pointer leads into the constant table
  // and stays valid for the whole run.
  auto it = std::ranges::find(kPresets, id, &ThemePreset::id);
  return it == kPresets.end() ? nullptr : &*it;
}

// Seven of the parameters are strings, so two swapped arguments would still compile; keep the
// order in step with both callers below.
ThemeProfile make_theme_profile(std::string name, std::string theme, std::string accent, std::string accent2,
                                std::string tab_shape, std::uint32_t ui_radius, std::string ui_font,
                                std::uint32_t ui_opacity, std::uint32_t ui_blur, std::string wallpaper) {
  ThemeProfile p;
  p.version = 2;
  p.name = std::move(name);
  p.theme = std::move(theme);
  p.accent = std::move(accent);
  p.accent2 = std::move(accent2);
  p.tab_shape = std::move(tab_shape);
  p.ui_radius = ui_radius;
  p.ui_font = std::move(ui_font);
  p.ui_opacity = ui_opacity;
  p.ui_blur = ui_blur;
  p.wallpaper = std::move(wallpaper);
  return p;
}

ThemeProfile preset_profile(const ThemePreset& r) {
  return make_theme_profile(std::string(r.name), std::string(r.theme), std::string(r.accent), std::string(r.accent2),
                            std::string(r.tab_shape), r.ui_radius, std::string(r.ui_font), r.ui_opacity, r.ui_blur,
                            std::string(r.wallpaper));
}

ThemeProfile current_look_profile(const Settings& s, std::string name) {
  return make_theme_profile(std::move(name), s.theme, s.accent, s.accent2, s.tab_shape, s.ui_radius, s.ui_font,
                            s.ui_opacity, s.ui_blur, s.wallpaper);
}

// Must cover the same fields as current_look_profile. sanitize_look_profile sends a look through
// both, and a field missing from either would come back as a default. Name and version have no
// place in the settings and are left out.
void copy_look(const ThemeProfile& look, Settings& s) {
  s.theme = look.theme;
  s.accent = look.accent;
  s.accent2 = look.accent2;
  s.tab_shape = look.tab_shape;
  s.ui_radius = look.ui_radius;
  s.ui_font = look.ui_font;
  s.ui_opacity = look.ui_opacity;
  s.ui_blur = look.ui_blur;
  s.wallpaper = look.wallpaper;
}

void sanitize_look_profile(ThemeProfile& look) {
  // The settings sanitiser is the one place that knows the allowed values.
  Settings s;
  copy_look(look, s);
  // Works on a scratch Settings object, so the user's own settings are not touched.
  sanitize_settings(s);
  ThemeProfile clean = current_look_profile(s, std::move(look.name));
  // make_theme_profile has just stamped version 2, so the look's own version is put back.
  clean.version = look.version;
  look = std::move(clean);
}

std::string clean_look_name(std::string_view name) {
  // Trimming comes first, so leading blanks do not use up the character limit. A name of blanks
  // only ends up empty.
  return std::string(base::utf8_prefix(base::trim(name), kLookNameChars));
}

void put_look(std::vector<ThemeProfile>& looks, ThemeProfile look) {
  for (ThemeProfile& entry : looks) {
    if (base::equals_ignore_ascii_case(entry.name, look.name)) {
      // The new look takes over the old place in the list and brings its own spelling: saving
      // "night" over "Night" leaves one entry called "night".
      entry = std::move(look);
      return;
    }
  }
  looks.push_back(std::move(look));
}

// The pointer leads into the vector, so it must not be used after put_look or remove_looks has
// changed the list.
const ThemeProfile* find_look(const std::vector<ThemeProfile>& looks, std::string_view name) {
  auto it = std::ranges::find_if(looks, [&](const ThemeProfile& t) { return base::equals_ignore_ascii_case(t.name, name); });
  return it == looks.end() ? nullptr : &*it;
}

std::size_t remove_looks(std::vector<ThemeProfile>& looks, std::string_view name) {
  // Takes out every match, not just the first, and returns how many there were, 0 for an unknown
  // name.
  return std::erase_if(looks, [&](const ThemeProfile& t) { return base::equals_ignore_ascii_case(t.name, name); });
}

std::string free_look_name(const std::vector<ThemeProfile>& looks, std::string_view base) {
  const auto taken = [&](std::string_view name) {
    return std::ranges::any_of(looks, [&](const ThemeProfile& t) { return t.name == name; });
  };
  if (!taken(base)) return std::string(base);
  // Numbering starts at 2 because the plain name counts as the first: with "Night" and "Night (2)"
  // taken, the result is "Night (3)". The list is finite, so a free number is found.
  for (std::size_t n = 2;; ++n) {
    std::string candidate = std::string(base) + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

std::string theme_file_text(const ThemeProfile& look) { return json::to_text(look); }

std::expected<ThemeProfile, std::string> parse_theme_file(std::string_view bytes) {
  json::Reader reader(bytes);
  ThemeProfile look;
  // finish() runs only after the profile was read, and a failure of either is reported with the
  // reader's error text. The values are still as the file gave them.
  if (!read_theme_profile(reader, look) || !reader.finish()) return std::unexpected(reader.error_text());
  return look;
}

ThemeProfile imported_look(ThemeProfile look, std::string_view name) {
  // Set before sanitising, which keeps the version it finds.
  look.version = 2;
  // The name comes from the argument, and the one inside the look is dropped. It is cleaned here
  // because sanitize_look_profile passes names through unchanged.
  look.name = clean_look_name(name);
  sanitize_look_profile(look);
  return look;
}

}  // namespace lumra::settings
