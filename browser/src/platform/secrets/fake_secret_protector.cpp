/*
 * An in-memory protector that seals and opens real envelopes marked with the fake store, so its
 * blobs go through the same format and checks as those of other stores. Calls are counted before
 * the failure switches are looked at, so forced failures count too.
 */
#include "platform/secrets/fake_secret_protector.hpp"

#include <stdexcept>

#include "base/crypto_random.hpp"
#include "platform/secrets/secret_envelope.hpp"

namespace lumra::platform::secrets {

FakeSecretProtector::FakeSecretProtector() {
  if (!base::fill_random(key_.span())) throw std::runtime_error("no random source for the fake protector");
}

FakeSecretProtector::FakeSecretProtector(const base::SecretKey32& key) : key_(key) {}

std::expected<base::Bytes, std::string> FakeSecretProtector::protect(std::span<const std::uint8_t> data,
                                                                     std::span<const std::uint8_t> entropy) {
  ++protect_calls;
  if (fail_protect) return std::unexpected("защита недоступна (тест)");
  return seal_envelope(key_, KeyStore::fake, data, entropy);
}

std::expected<base::SecretBytes, std::string> FakeSecretProtector::unprotect(std::span<const std::uint8_t> blob,
                                                                             std::span<const std::uint8_t> entropy) {
  ++unprotect_calls;
  if (fail_unprotect) return std::unexpected("защита недоступна (тест)");
  // A malformed blob gives no store, which also compares unequal, so it gets this same message and
  // never reaches decryption.
  if (envelope_store(blob) != KeyStore::fake) return std::unexpected("секрет защищён не этой системой");
  return open_envelope(key_, blob, entropy);
}

}  // namespace lumra::platform::secrets
