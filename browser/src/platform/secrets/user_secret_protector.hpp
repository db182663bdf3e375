#pragma once

#include <filesystem>

#include "platform/secrets/secret_protector.hpp"

namespace lumra::platform::secrets {

struct UserSecretOptions {
  // Folder of the fallback key file (default_wrapping_key_dir() in the program).
  std::filesystem::path key_dir;
  // Try the desktop keyring first; tests turn it off to pin the key file.
  bool use_keyring = true;
};

// The current user's secret protection: a random per-user wrapping key kept
// in the desktop keyring when a Secret Service answers, else in a private key
// file; each blob is an envelope that records which of the two made it.
class UserSecretProtector final : public SecretProtector {
 public:
  explicit UserSecretProtector(UserSecretOptions options);

  [[nodiscard]] std::expected<base::Bytes, std::string> protect(std::span<const std::uint8_t> data,
                                                                std::span<const std::uint8_t> entropy) override;
  [[nodiscard]] std::expected<base::SecretBytes, std::string> unprotect(
      std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) override;

 private:
  UserSecretOptions options_;
};

}  // namespace lumra::platform::secrets
