#pragma once

// Reading the installer's own small files (the manifest, the install
// record, desktop entries), which sit in folders other programs and the
// user can write to: a file of gigabytes or a device there must not stall
// or exhaust the installer.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace lumra::setup {

// Every such file is a few KiB; a longer one is not ours.
inline constexpr std::size_t kSetupFileMaxBytes = 1 << 20;

// The content of the regular file at `path` when it has at most `max_bytes`;
// none for a missing, unreadable, special or longer file.
[[nodiscard]] std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                                         std::size_t max_bytes = kSetupFileMaxBytes);

}  // namespace lumra::setup
