#pragma once

#include "base/crypto_secret.hpp"
#include "platform/secrets/secret_protector.hpp"

namespace lumra::platform::secrets {

// Test double: the same envelope under an in-memory key. Two fakes made
// without a key stand for two different users; switches force failures.
class FakeSecretProtector final : public SecretProtector {
 public:
  FakeSecretProtector();
  explicit FakeSecretProtector(const base::SecretKey32& key);

  [[nodiscard]] std::expected<base::Bytes, std::string> protect(std::span<const std::uint8_t> data,
                                                                std::span<const std::uint8_t> entropy) override;
  [[nodiscard]] std::expected<base::SecretBytes, std::string> unprotect(
      std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) override;

  bool fail_protect = false;
  bool fail_unprotect = false;
  int protect_calls = 0;
  int unprotect_calls = 0;

 private:
  base::SecretKey32 key_;
};

}  // namespace lumra::platform::secrets
