#pragma once

// The look commands of the appearance settings: presets, saved looks,
// theme files and the reset of the appearance. Each reports through the
// status text and ends with a UI push (but for an unknown saved look, which
// is ignored).

#include <string_view>

#include "app/looks/looks_host.hpp"
#include "settings/theme_profile.hpp"

namespace lumra::app::looks {

// The look into the settings (sanitised), the window recoloured and laid
// out again, the UI pushed. The store is not saved.
void apply_look(LooksHost& host, const settings::ThemeProfile& look);

void apply_look_preset(LooksHost& host, std::string_view id);
void save_look_profile(LooksHost& host, std::string_view name);
void apply_look_profile(LooksHost& host, std::string_view name);
void delete_look_profile(LooksHost& host, std::string_view name);
// Renames a saved look in place; the look on screen does not change.
void rename_look_profile(LooksHost& host, std::string_view old_name, std::string_view new_name);
void reset_appearance(LooksHost& host);

// The current look to a file the user picks, and a file back as a look.
void export_theme(LooksHost& host);
void import_theme(LooksHost& host);

}  // namespace lumra::app::looks
