#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::entry {

// What the command line asks for. Options match whole arguments exactly and
// case-sensitively: "--cleanup-guest FOLDER", "--guest", "--private-tor",
// "--profile ID"; every other argument is a candidate address.
struct CommandLine {
  // Guest clean-up mode: "--cleanup-guest" appeared; nothing else happens.
  bool cleanup_mode = false;
  std::optional<std::string> cleanup_folder;  // absent when the option was last

  std::string profile_id{"default"};  // "guest" in a guest session
  bool guest = false;                 // "--guest", "--private-tor" or the id "guest"
  bool private_tor = false;
  bool invalid_profile = false;  // the given id was refused and "default" taken

  // Every argument accept_cli_url keeps, in order (run opens them all; the
  // value of "--profile" is never one).
  std::vector<std::string> addresses;
  // The first of them: what a second instance hands to the running one.
  std::optional<std::string> first_address() const {
    if (addresses.empty()) return std::nullopt;
    return addresses.front();
  }
};

// Parses the whole argument list; args[0] is the program path. Plain paths
// are read against `cwd` (empty: the process's working folder).
[[nodiscard]] CommandLine parse_command_line(std::span<const std::string> args,
                                             const std::filesystem::path& cwd = {});

// Trims Unicode white space from both ends; keeps the result only when it
// starts with "https://", "http://", "lumra://" or "file://" (case-sensitive).
// A running instance reads a second start's address with this filter too.
[[nodiscard]] std::optional<std::string> accept_cli_url(std::string_view argument);

// What one command-line argument opens: an address accept_cli_url keeps, or
// a plain path (absolute, or relative to `cwd`, empty for the working
// folder) naming an existing regular
// file, as its "file://" address. A path is resolved here, in the process
// that was given it: a running instance has another working folder.
[[nodiscard]] std::optional<std::string> cli_address(std::string_view argument, const std::filesystem::path& cwd);

}  // namespace lumra::entry
