#pragma once

// Looks: the ten built-in presets, the look of the settings as a
// ThemeProfile and back, the user's list of saved looks, and the theme file
// (its text, and the reading of a file that came from elsewhere).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"
#include "settings/theme_profile.hpp"

namespace lumra::settings {

struct ThemePreset {
  std::string_view id;    // the command's argument
  std::string_view name;  // shown in the panel and the status text
  std::string_view theme;
  std::string_view accent;
  std::string_view accent2;
  std::string_view tab_shape;
  std::uint32_t ui_radius;
  std::string_view ui_font;
  std::uint32_t ui_opacity;
  std::uint32_t ui_blur;
  std::string_view wallpaper;
};

// The ten presets in the panel's order.
[[nodiscard]] std::span<const ThemePreset> theme_presets();
// Exact (case-sensitive) id; null when there is none.
[[nodiscard]] const ThemePreset* find_theme_preset(std::string_view id);

[[nodiscard]] ThemeProfile make_theme_profile(std::string name, std::string theme, std::string accent,
                                              std::string accent2, std::string tab_shape, std::uint32_t ui_radius,
                                              std::string ui_font, std::uint32_t ui_opacity, std::uint32_t ui_blur,
                                              std::string wallpaper);
[[nodiscard]] ThemeProfile preset_profile(const ThemePreset& preset);

// The nine look members as the settings hold them (never sanitised).
[[nodiscard]] ThemeProfile current_look_profile(const Settings& settings, std::string name);
// Copies the nine look members into the settings; version and name unused.
void copy_look(const ThemeProfile& look, Settings& settings);
// The nine look members brought into their allowed values, as the settings
// sanitiser does.
void sanitize_look_profile(ThemeProfile& look);

// Trimmed, at most 40 characters.
inline constexpr std::size_t kLookNameChars = 40;
[[nodiscard]] std::string clean_look_name(std::string_view name);

// Saved looks are named ignoring ASCII case.
// Replaces the first entry of the same name in place, else appends.
void put_look(std::vector<ThemeProfile>& looks, ThemeProfile look);
// The first entry of that name; null when there is none.
[[nodiscard]] const ThemeProfile* find_look(const std::vector<ThemeProfile>& looks, std::string_view name);
// Removes every entry of that name; how many went.
std::size_t remove_looks(std::vector<ThemeProfile>& looks, std::string_view name);
// `base` when no entry has exactly that name, else "base (2)", "base (3)", ...
[[nodiscard]] std::string free_look_name(const std::vector<ThemeProfile>& looks, std::string_view base);

// Theme files.
inline constexpr std::string_view kThemeFileName = "lumra-theme.json";
inline constexpr std::string_view kExportedLookName = "LUMRA theme";
// Larger files are refused unread: a look is a few hundred bytes.
inline constexpr std::uintmax_t kThemeFileMaxBytes = 1 << 20;

// "{", one indented line per member, "}" with no line break after it.
[[nodiscard]] std::string theme_file_text(const ThemeProfile& look);
// One ThemeProfile and white space only; the reader's error text otherwise.
[[nodiscard]] std::expected<ThemeProfile, std::string> parse_theme_file(std::string_view bytes);
// A parsed file made an importable look: version 2, the given name (trimmed,
// 40 characters), every look member in its allowed values.
[[nodiscard]] ThemeProfile imported_look(ThemeProfile from_file, std::string_view name);

}  // namespace lumra::settings
