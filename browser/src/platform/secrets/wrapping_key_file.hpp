#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/crypto_secret.hpp"

namespace lumra::platform::secrets {

// File name of the per-user wrapping key inside its folder.
inline constexpr const char* kWrappingKeyFileName = "wrapping.key";

// The folder of the key file when no keyring is available:
// $XDG_CONFIG_HOME/lumra-secrets, else ~/.config/lumra-secrets. It lies
// outside the data folder on purpose, so a copied profile or data folder
// never carries the key that opens it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> default_wrapping_key_dir();

// Reads the wrapping key from dir/wrapping.key, creating folder (0700) and
// file (0600, exclusively, links refused) with a fresh random key when the
// file does not exist yet. A file that is a link, not ours, readable by
// others or malformed is refused, never replaced.
[[nodiscard]] std::expected<base::SecretKey32, std::string> load_or_create_wrapping_key(
    const std::filesystem::path& dir);

// What a missing key file means for the secrets it protected.
inline constexpr std::string_view kMissingKeyText =
    "ключ защиты этого пользователя не найден: сохранённые им секреты открыть нельзя";

// Reads the wrapping key without ever creating one: a fresh key could not
// open the blobs the lost one made, and would hide that they are lost.
[[nodiscard]] std::expected<base::SecretKey32, std::string> load_wrapping_key(const std::filesystem::path& dir);

}  // namespace lumra::platform::secrets
