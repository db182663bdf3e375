#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::platform::secrets {

// Protects small secrets (such as a vault's data key) for the current user,
// so that the blob opens only for this user on this machine. The entropy is
// bound into the blob: unprotect must be given the same bytes.
class SecretProtector {
 public:
  virtual ~SecretProtector() = default;

  [[nodiscard]] virtual std::expected<base::Bytes, std::string> protect(std::span<const std::uint8_t> data,
                                                                        std::span<const std::uint8_t> entropy) = 0;
  [[nodiscard]] virtual std::expected<base::SecretBytes, std::string> unprotect(
      std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) = 0;
};

}  // namespace lumra::platform::secrets
