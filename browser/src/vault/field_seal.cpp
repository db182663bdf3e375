/*
 * Seals one text with AES-256-GCM into a Base64 string and opens it again. The random nonce
 * travels in front of the ciphertext and tag, so opening needs only the string and the key.
 */
#include "vault/field_seal.hpp"

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "base/crypto_random.hpp"
#include "vault/utf8.hpp"

namespace lumra::vault {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::expected<std::string, std::string> seal_field(const base::SecretKey32& key, std::string_view text) {
  // GCM loses its protection when a nonce repeats under one key, so each call draws its own.
  std::array<std::uint8_t, base::kGcmNonceSize> nonce{};
  if (!base::fill_random(nonce)) return std::unexpected("не удалось зашифровать пароль");
  auto sealed = base::aes256_gcm_seal(key.span(), nonce, bytes_of(text));
  if (!sealed) {
    return std::unexpected(sealed.error() == base::AeadError::setup ? "ошибка шифрования паролей"
                                                                    : "не удалось зашифровать пароль");
  }
  base::Bytes stored(nonce.begin(), nonce.end());
  stored.insert(stored.end(), sealed->begin(), sealed->end());
  return base::base64_encode(stored);
}

std::expected<std::string, std::string> open_field(const base::SecretKey32& key, std::string_view sealed) {
  const auto decoded = base::base64_decode_strict(sealed);
  // An empty text seals to 12 + 16 = 28 bytes and passes; anything shorter could not be split into
  // nonce and tag below.
  if (!decoded || decoded->size() < base::kGcmNonceSize + base::kGcmTagSize) {
    return std::unexpected("повреждена запись пароля");
  }
  const std::span<const std::uint8_t> bytes(*decoded);
  auto opened = base::aes256_gcm_open(key.span(), bytes.first<base::kGcmNonceSize>(), bytes.subspan(base::kGcmNonceSize));
  if (!opened) {
    return std::unexpected(opened.error() == base::AeadError::setup ? "ошибка шифрования паролей"
                                                                    : "не удалось расшифровать пароль");
  }
  std::string text(reinterpret_cast<const char*>(opened->data()), opened->size());
  if (!is_valid_utf8(text)) {
    // A string's destructor does not clear its memory, so the decrypted bytes are wiped before the
    // error return.
    base::secure_zero(text.data(), text.size());
    return std::unexpected("пароль повреждён");
  }
  return text;
}

}  // namespace lumra::vault
