#pragma once

// The per-user install record (the folder, version and uninstall command of
// the install), kept in $XDG_CONFIG_HOME/lumra-setup/install-record, and the
// value escaping it shares with the desktop entries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_env.hpp"

namespace lumra::setup {

// A key file's string value: "\\" for a backslash, "\n", "\t", "\r", and
// "\s" for a leading blank.
[[nodiscard]] std::string escape_key_value(std::string_view value);
[[nodiscard]] std::string unescape_key_value(std::string_view value);

// The record's text for `install_dir`, with the listed files' sizes in KiB
// and the folders the install made (uninstall removes them when empty).
[[nodiscard]] std::string install_record_text(const std::filesystem::path& install_dir,
                                              const std::vector<std::string>& files,
                                              const std::vector<std::filesystem::path>& created = {});

// Writes (or overwrites) the record; failures are ignored, as the install
// works without it. The folders an earlier install into the same folder
// made stay listed beside `created`.
void write_install_record(const std::filesystem::path& install_dir, const std::vector<std::string>& files,
                          const SetupEnv& env, const std::vector<std::filesystem::path>& created = {});

// `path` and those of its parents that do not exist yet, outermost first:
// what creating it will make.
[[nodiscard]] std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& path);

// "CreatedFolders" of the record's text; empty when none.
[[nodiscard]] std::vector<std::filesystem::path> created_folders_in(std::string_view record);

// Removes those of `folders` that are empty folders (not links), deepest first.
void remove_empty_folders(std::vector<std::filesystem::path> folders);

// "InstallLocation" of the record; none when missing or empty.
[[nodiscard]] std::optional<std::string> read_install_location(const SetupEnv& env);
// The same from the record's text.
[[nodiscard]] std::optional<std::string> install_location_in(std::string_view record);

// Deletes the record when it names `install_dir`; returns the folders it
// lists as made by the install (empty when it named another folder).
std::vector<std::filesystem::path> remove_install_record(const std::filesystem::path& install_dir, const SetupEnv& env);

}  // namespace lumra::setup
