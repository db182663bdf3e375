#pragma once

// Every text the installer shows, one table per language.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::setup {

enum class Language : std::uint8_t { russian = 0, english = 1 };
enum class Theme : std::uint8_t { light = 0, dark = 1 };

inline constexpr std::string_view kProductName = "LUMRA";
inline constexpr std::string_view kVersion = "1.3.2";
// The X class of the browser's window in its default profile (the program
// sets it from "lumra-" and the profile id, the first letter raised): docks
// match the desktop entry's StartupWMClass against it to show our icon.
inline constexpr std::string_view kWindowClass = "Lumra-default";

enum class Text : int {
  setup = 0,
  header_title,
  version_word,
  for_platform,
  card_heading,
  folder_label,
  accept,
  install,
  cancel,
  browse,
  folder_dialog_title,
  dark,
  light,
  tick_to_continue,
  choose_folder,  // 14: validation messages
  full_path,
  no_dotdot,
  dedicated_folder,
  file_exists,
  not_empty,
  cannot_create,
  no_write_access,
  agreement,  // 22
  policy,
  engine_missing,  // 24
  install_failed,
  could_not_install,
  cannot_start,
  cannot_open_window,
  removed,  // 29
  folder_unknown,
  no_files_found,
  count_
};

[[nodiscard]] std::string_view text(Language language, Text which);

// The agreement box: the agreement, an empty line, 72 hyphens, an empty line
// and the usage policy.
[[nodiscard]] std::string agreement_text(Language language);

// "LUMRA 1.3.2 — Setup".
[[nodiscard]] std::string window_title(Language language);

// "Version 1.3.2 · browser for Linux".
[[nodiscard]] std::string header_subtitle(Language language);

}  // namespace lumra::setup
