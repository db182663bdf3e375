#pragma once

// The installer's command line.

#include <optional>
#include <span>
#include <string>

#include "setup/setup_strings.hpp"

namespace lumra::setup {

struct SetupOptions {
  bool uninstall = false;
  bool yes = false;  // no window, agreement accepted; uninstall: no closing message
  bool no_launch = false;
  bool help = false;  // "--help" or "-h": print the options and end
  std::optional<std::string> dir;
  Language language = Language::russian;
  Theme theme = Theme::dark;
};

// `args` holds the program name first. "--dir D" or "--dir=D" (the first
// such argument; a trailing "--dir" without a value is skipped).
[[nodiscard]] std::optional<std::string> parse_dir_option(std::span<const std::string> args);

// "--lang"/"--theme": the first argument that gives a value ends the scan,
// even when the value is not recognised; the separate form takes the next
// argument whatever it is.
[[nodiscard]] SetupOptions parse_setup_options(std::span<const std::string> args);

// What "--help" prints, in the chosen language.
[[nodiscard]] std::string setup_help_text(Language language);

}  // namespace lumra::setup
