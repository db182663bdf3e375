/*
 * Seals a secret into one self-describing blob with AES-256-GCM and opens it again. The header
 * names the store that holds the key, so a caller reads it with envelope_store(), fetches that key
 * and then calls open_envelope(). Header and entropy are not encrypted but are authenticated, so a
 * change to either makes opening fail.
 */
#include "platform/secrets/secret_envelope.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/crypto_aead.hpp"
#include "base/crypto_random.hpp"

namespace lumra::platform::secrets {
namespace {

// Seven bytes of magic, one of version and one of store fill the nine-byte header exactly. A
// longer magic needs a larger kEnvelopeHeaderSize, or the writes below run past the array.
constexpr std::string_view kMagic = "LUMRASP";
constexpr std::uint8_t kVersion = 1;

// Sealing and opening must join the same bytes in the same order. The header has a fixed length,
// so the border between it and the entropy is never ambiguous.
base::Bytes associated_data(std::span<const std::uint8_t> header, std::span<const std::uint8_t> entropy) {
  base::Bytes aad(header.size() + entropy.size());
  auto out = std::copy(header.begin(), header.end(), aad.begin());
  std::copy(entropy.begin(), entropy.end(), out);
  return aad;
}

bool known_store(std::uint8_t value) {
  return value == static_cast<std::uint8_t>(KeyStore::keyring) || value == static_cast<std::uint8_t>(KeyStore::key_file) ||
         value == static_cast<std::uint8_t>(KeyStore::fake);
}

}  // namespace

std::expected<base::Bytes, std::string> seal_envelope(const base::SecretKey32& key, KeyStore store,
                                                      std::span<const std::uint8_t> data,
                                                      std::span<const std::uint8_t> entropy) {
  std::array<std::uint8_t, kEnvelopeHeaderSize> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  header[kMagic.size()] = kVersion;
  header[kMagic.size() + 1] = static_cast<std::uint8_t>(store);
  // GCM loses its protection if a nonce repeats under one key, so each seal draws a new one.
  // Sealing the same data twice therefore gives different blobs.
  std::array<std::uint8_t, base::kGcmNonceSize> nonce{};
  if (auto drawn = base::fill_random(nonce); !drawn) return std::unexpected(drawn.error());
  auto sealed = base::aes256_gcm_seal(key.span(), nonce, data, associated_data(header, entropy));
  if (!sealed) return std::unexpected("не удалось зашифровать секрет");

  // One allocation, filled in place.
  base::Bytes blob(header.size() + nonce.size() + sealed->size());
  // A 5-byte secret gives 9 + 12 + 5 + 16 = 42 bytes.
  auto out = std::copy(header.begin(), header.end(), blob.begin());
  out = std::copy(nonce.begin(), nonce.end(), out);
  std::copy(sealed->begin(), sealed->end(), out);
  return blob;
}

std::optional<KeyStore> envelope_store(std::span<const std::uint8_t> blob) {
  // This comes first because the fixed positions read below need the bytes to exist. The minimum
  // is 37 bytes, the size of a sealed empty secret.
  if (blob.size() < kEnvelopeOverhead) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin())) return std::nullopt;
  if (blob[kMagic.size()] != kVersion || !known_store(blob[kMagic.size() + 1])) return std::nullopt;
  return static_cast<KeyStore>(blob[kMagic.size() + 1]);
}

std::expected<base::SecretBytes, std::string> open_envelope(const base::SecretKey32& key,
                                                            std::span<const std::uint8_t> blob,
                                                            std::span<const std::uint8_t> entropy) {
  if (!envelope_store(blob)) return std::unexpected("неизвестный формат защищённого секрета");
  const auto header = blob.first(kEnvelopeHeaderSize);
  const auto nonce = blob.subspan(kEnvelopeHeaderSize).first<base::kGcmNonceSize>();
  const auto sealed = blob.subspan(kEnvelopeHeaderSize + base::kGcmNonceSize);
  auto opened = base::aes256_gcm_open(key.span(), nonce, sealed, associated_data(header, entropy));
  // GCM reports only that the tag did not match, so a wrong key, different entropy and a changed
  // byte all end here.
  if (!opened) return std::unexpected("секрет не открылся: другой пользователь, другая машина или повреждённые данные");
  return std::move(*opened);
}

}  // namespace lumra::platform::secrets
