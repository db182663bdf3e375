/*
 * Picks the wrapping key for each secret and leaves the encryption to the envelope functions.
 * Sealing prefers the keyring and falls back to the key file; opening has no such choice and uses
 * the store written in the blob. Blobs of both kinds can therefore exist side by side.
 */
#include "platform/secrets/user_secret_protector.hpp"

#include "platform/secrets/keyring_store.hpp"
#include "platform/secrets/secret_envelope.hpp"
#include "platform/secrets/wrapping_key_file.hpp"

namespace lumra::platform::secrets {

UserSecretProtector::UserSecretProtector(UserSecretOptions options) : options_(std::move(options)) {}

std::expected<base::Bytes, std::string> UserSecretProtector::protect(std::span<const std::uint8_t> data,
                                                                     std::span<const std::uint8_t> entropy) {
  // Called without activation, so a keyring service that is not running is left alone and the key
  // file is used.
  if (options_.use_keyring && keyring_reachable()) {
    auto key = keyring_load_or_create_key();
    if (key) return seal_envelope(*key, KeyStore::keyring, data, entropy);
    // A keyring that answers but refuses (locked, prompt dismissed) is not
    // fatal: the key file still protects the secret for this user.
  }
  auto key = load_or_create_wrapping_key(options_.key_dir);
  if (!key) return std::unexpected(key.error());
  return seal_envelope(*key, KeyStore::key_file, data, entropy);
}

std::expected<base::SecretBytes, std::string> UserSecretProtector::unprotect(std::span<const std::uint8_t> blob,
                                                                             std::span<const std::uint8_t> entropy) {
  const auto store = envelope_store(blob);
  if (!store) return std::unexpected("неизвестный формат защищённого секрета");
  // No fallback here: only the key that sealed the blob can open it. Both branches load without
  // creating, because a fresh key would be of no use to an existing blob.
  switch (*store) {
    case KeyStore::keyring: {
      if (!options_.use_keyring) return std::unexpected("связка ключей отключена");
      auto key = keyring_load_key();
      if (!key) return std::unexpected(key.error());
      return open_envelope(*key, blob, entropy);
    }
    case KeyStore::key_file: {
      auto key = load_wrapping_key(options_.key_dir);
      if (!key) return std::unexpected(key.error());
      return open_envelope(*key, blob, entropy);
    }
    case KeyStore::fake:
      break;
  }
  return std::unexpected("секрет защищён не этой системой");
}

}  // namespace lumra::platform::secrets
