/*
 * Turns the argument list into SetupOptions and supplies the help text. Flags are looked up by has
 * and valued options by scan_value, each scanning the whole list on its own, so the order of
 * different options does not matter. Unknown arguments are ignored, and unrecognised values leave
 * the defaults in place.
 */
#include "setup/options.hpp"

#include <algorithm>
#include <cctype>

namespace lumra::setup {
namespace {

bool has(std::span<const std::string> args, std::string_view option) {
  // Skips the program name; the check for an empty list keeps the start from passing the end.
  return std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(),
                     [&](const std::string& arg) { return arg == option; });
}

std::string ascii_lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of the first argument that gives one for `name`.
std::optional<std::string> scan_value(std::span<const std::string> args, std::string_view name) {
  // With the "=" included, "--dir" does not match a longer option such as "--dirs=x". "--dir="
  // gives an empty string, which is a value and not the same as none.
  const std::string with_eq = std::string(name) + "=";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) return args[i + 1];
    if (args[i].starts_with(with_eq)) return args[i].substr(with_eq.size());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_dir_option(std::span<const std::string> args) { return scan_value(args, "--dir"); }

SetupOptions parse_setup_options(std::span<const std::string> args) {
  SetupOptions options;
  // Flags are found wherever they stand, even as another option's value: "--dir --yes" sets the
  // folder to "--yes" and also turns `yes` on.
  options.uninstall = has(args, "--uninstall");
  options.yes = has(args, "--yes");
  options.no_launch = has(args, "--no-launch");
  options.help = has(args, "--help") || has(args, "-h");
  options.dir = parse_dir_option(args);
  // Only the first value counts: "--lang=fr --lang=en" stops at "fr", matches neither test and
  // keeps Russian.
  if (auto lang = scan_value(args, "--lang")) {
    const std::string value = ascii_lower(*lang);
    if (value == "en" || value == "english") options.language = Language::english;
    if (value == "ru" || value == "russian") options.language = Language::russian;
  }
  if (auto theme = scan_value(args, "--theme")) {
    const std::string value = ascii_lower(*theme);
    if (value == "dark") options.theme = Theme::dark;
    if (value == "light") options.theme = Theme::light;
  }
  return options;
}

// The two texts list the same options in the same order, so an option added to parse_setup_options
// needs a line in both. The default folder is spelled out here by hand and does not follow a
// change made elsewhere.
std::string setup_help_text(Language language) {
  if (language == Language::english) {
    return "Usage: lumra-setup [OPTION]...\n"
           "Installs LUMRA for the current user; without --yes a window asks first.\n\n"
           "  --yes            install (or uninstall) without the window\n"
           "  --dir FOLDER     install folder (default ~/.local/share/lumra)\n"
           "  --no-launch      do not start LUMRA after installing\n"
           "  --lang ru|en     language of the window and messages\n"
           "  --theme dark|light  look of the window and the browser's first theme\n"
           "  --uninstall      remove LUMRA (the profile in ~/.local/share/Lumra stays)\n"
           "  -h, --help       show this text and exit\n";
  }
  return "Использование: lumra-setup [ПАРАМЕТР]...\n"
         "Устанавливает LUMRA для текущего пользователя; без --yes сначала откроется окно.\n\n"
         "  --yes            установить (или удалить) без окна\n"
         "  --dir ПАПКА      папка установки (по умолчанию ~/.local/share/lumra)\n"
         "  --no-launch      не запускать LUMRA после установки\n"
         "  --lang ru|en     язык окна и сообщений\n"
         "  --theme dark|light  оформление окна и первая тема браузера\n"
         "  --uninstall      удалить LUMRA (профиль в ~/.local/share/Lumra останется)\n"
         "  -h, --help       показать эту справку и выйти\n";
}

}  // namespace lumra::setup
