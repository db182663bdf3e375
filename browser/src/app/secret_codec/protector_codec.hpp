#pragma once

// The settings' secret codec (the AI key at rest) over the platform's
// per-user secret protection.

#include <memory>
#include <mutex>

#include "platform/secrets/secret_protector.hpp"
#include "settings/secret_codec.hpp"

namespace lumra::app::secret_codec {

class ProtectorCodec final : public settings::SecretCodec {
 public:
  explicit ProtectorCodec(std::unique_ptr<platform::secrets::SecretProtector> protector)
      : protector_(std::move(protector)) {}

  [[nodiscard]] std::optional<std::vector<std::uint8_t>> protect(std::string_view plain) override;
  [[nodiscard]] std::optional<std::string> unprotect(std::span<const std::uint8_t> blob) override;

 private:
  std::mutex mutex_;  // settings are saved from more than one thread
  std::unique_ptr<platform::secrets::SecretProtector> protector_;
};

// The current user's protection (desktop keyring, else a private key file);
// none when no key folder can be named, and then no secret is stored.
[[nodiscard]] std::shared_ptr<settings::SecretCodec> user_secret_codec();

// Installs user_secret_codec() for the settings; call before any store is
// loaded or saved.
void install_user_secret_codec();

}  // namespace lumra::app::secret_codec
