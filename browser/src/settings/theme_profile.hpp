#pragma once

// One saved look: the nine appearance members of the settings under a name.
// Kept in the store's list of themes and in theme files.

#include <cstdint>
#include <string>

#include "base/json_record.hpp"

namespace lumra::settings {

struct ThemeProfile {
  std::uint32_t version = 2;
  std::string name;
  std::string theme = "light";
  std::string accent = "#4fd1ff";
  std::string accent2 = "#8b7cff";
  std::string tab_shape = "rounded";
  std::uint32_t ui_radius = 10;
  std::string ui_font = "segoe";
  std::uint32_t ui_opacity = 100;
  std::uint32_t ui_blur = 0;
  std::string wallpaper = "none";

  friend bool operator==(const ThemeProfile&, const ThemeProfile&) = default;
};

[[nodiscard]] ThemeProfile default_theme_profile();

// Declared record: json::read / json::write / json::parse work on it and on
// lists of it.
const json::Record<ThemeProfile>& json_record(json::Tag<ThemeProfile>);

// One record at the reader's position (object or array form).
[[nodiscard]] bool read_theme_profile(json::Reader& reader, ThemeProfile& out);
void write_theme_profile(json::Emitter& emitter, const ThemeProfile& profile);

}  // namespace lumra::settings
