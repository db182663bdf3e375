#pragma once

#include <cstdint>
#include <expected>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "base/bounded_file.hpp"

namespace lumra::vault {

// The vault's files are private: each is mode 0600 in a folder of mode 0700.

// Creates the folder and any missing ancestors with mode 0700 and takes
// group and other bits off an existing folder of ours. Gives the system's
// error text on failure.
[[nodiscard]] std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& dir);

// Creates an empty file of mode 0600 when it is missing and takes group and
// other bits off an existing one, so that programs which create it later
// (SQLite) keep it private.
[[nodiscard]] std::expected<void, std::string> ensure_private_file(const std::filesystem::path& path);

// Whole regular file as bytes, at most `max_bytes` (the key and master files
// are a few hundred bytes), or the error text.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                                      std::size_t max_bytes = base::kSmallFileMaxBytes);

// Writes bytes to the path (created or truncated, mode 0600, links not
// followed). Gives the system's error text on failure.
[[nodiscard]] std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                                  std::span<const std::uint8_t> bytes);

// Copies a file to a temporary sibling and renames it over the target, so a
// crash never leaves a half-copied target. Gives the system's error text.
[[nodiscard]] std::expected<void, std::string> copy_private_file_atomically(const std::filesystem::path& from,
                                                                           const std::filesystem::path& to);

// Writes a key file of the vault atomically through the sibling file with
// the extension "tmp" (shared by both key files of a profile).
[[nodiscard]] std::expected<void, std::string> write_vault_file(const std::filesystem::path& target,
                                                                std::span<const std::uint8_t> bytes);

}  // namespace lumra::vault
