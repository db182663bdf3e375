/*
 * Binds ThemeProfile to the JSON record layer through one static table that pairs struct members
 * with their stored keys. Reading and writing one profile both hand over to the generic json::read
 * and json::write, so the stored form is set by the table alone. A member added to the struct
 * needs an entry here too.
 */
#include "settings/theme_profile.hpp"

namespace lumra::settings {

ThemeProfile default_theme_profile() { return ThemeProfile{}; }

const json::Record<ThemeProfile>& json_record(json::Tag<ThemeProfile>) {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const json::Record<ThemeProfile> record{"ThemeProfile", &default_theme_profile, {
      json::field("version", &ThemeProfile::version),
      json::field("name", &ThemeProfile::name),
      json::field("theme", &ThemeProfile::theme),
      json::field("accent", &ThemeProfile::accent),
      json::field("accent2", &ThemeProfile::accent2),
      json::field("tab_shape", &ThemeProfile::tab_shape, {.ui_name = "tabShape"}),
      json::field("ui_radius", &ThemeProfile::ui_radius, {.ui_name = "uiRadius"}),
      json::field("ui_font", &ThemeProfile::ui_font, {.ui_name = "uiFont"}),
      json::field("ui_opacity", &ThemeProfile::ui_opacity, {.ui_name = "uiOpacity"}),
      json::field("ui_blur", &ThemeProfile::ui_blur, {.ui_name = "uiBlur"}),
      json::field("wallpaper", &ThemeProfile::wallpaper),
  }};
  return record;
}

bool read_theme_profile(json::Reader& reader, ThemeProfile& out) { return json::read(reader, out); }

void write_theme_profile(json::Emitter& emitter, const ThemeProfile& profile) { json::write(emitter, profile); }

}  // namespace lumra::settings
