#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/crypto_secret.hpp"

namespace lumra::vault {

// "passwords.master": the data key under a key derived from the master
// password. salt, nonce and cipher hold Base64 text.
struct MasterWrap {
  std::uint32_t v = 0;
  std::string salt;
  std::string nonce;
  std::string cipher;
  std::uint32_t m = 0;
  std::uint32_t t = 0;
  std::uint32_t p = 0;
};

// Compact JSON, members in declaration order, no trailing newline.
[[nodiscard]] std::string write_master_wrap(const MasterWrap& wrap);

// Reads the object form or the array form; missing members take 0 or the
// empty text, unknown ones are skipped, a repeated one is an error.
[[nodiscard]] std::expected<MasterWrap, std::string> read_master_wrap(std::string_view text);

// Wraps the data key under the master password and writes "passwords.master".
[[nodiscard]] std::expected<void, std::string> save_master_password(const std::filesystem::path& profile_dir,
                                                                    const base::SecretKey32& key,
                                                                    std::string_view master_password);

// Reads "passwords.master" and unwraps the data key with the typed password.
[[nodiscard]] std::expected<base::SecretKey32, std::string> unwrap_master_key(const std::filesystem::path& profile_dir,
                                                                              std::string_view master_password);

}  // namespace lumra::vault
