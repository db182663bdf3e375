#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/crypto_secret.hpp"
#include "platform/secrets/secret_protector.hpp"

namespace lumra::vault {

// "passwords.key": magic "LUMRAPW1", the blob length as u32 little-endian,
// then the blob made by the user's secret protection from the data key.

// Protects the data key for the current user and writes "passwords.key" in
// the profile folder.
[[nodiscard]] std::expected<void, std::string> protect_passwords_key(const std::filesystem::path& profile_dir,
                                                                     const base::SecretKey32& key,
                                                                     platform::secrets::SecretProtector& protector);

// Reads "passwords.key" of the profile folder back into the data key.
[[nodiscard]] std::expected<base::SecretKey32, std::string> read_passwords_key(
    const std::filesystem::path& profile_dir, platform::secrets::SecretProtector& protector);

}  // namespace lumra::vault
