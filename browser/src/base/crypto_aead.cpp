/*
 * Seals and opens whole buffers with AES-256-GCM through OpenSSL's EVP interface. Both directions
 * build a fresh context, feed the additional data before the text and then finalise. Sealing reads
 * the tag out after finalising, while opening has to set the expected tag before it, because
 * finalising is what checks it. No state outlives a call, so the caller supplies the nonce and
 * must never repeat one under the same key.
 */
#include "base/crypto_aead.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace lumra::base {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes lengths as int, so a larger size would be mangled by the casts below. The margin of 64
// lets a text at the limit plus its 16-byte tag still fit.
bool fits_int(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX) - 64; }

CipherCtx make_ctx(bool encrypt, std::span<const std::uint8_t, kGcmKeySize> key,
                   std::span<const std::uint8_t, kGcmNonceSize> nonce) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  const int enc = encrypt ? 1 : 0;
  // Selects the cipher alone, without key or nonce: the nonce length has to be set before the
  // second init call loads the nonce itself.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1) {
    return nullptr;
  }
  if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), enc) != 1) return nullptr;
  return ctx;
}

bool add_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad) {
  if (aad.empty()) return true;
  int ignored = 0;
  // A null output pointer tells OpenSSL that these bytes are only authenticated and produce no
  // output.
  return EVP_CipherUpdate(ctx, nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) == 1;
}

}  // namespace

std::expected<Bytes, AeadError> aes256_gcm_seal(std::span<const std::uint8_t, kGcmKeySize> key,
                                                std::span<const std::uint8_t, kGcmNonceSize> nonce,
                                                std::span<const std::uint8_t> plaintext,
                                                std::span<const std::uint8_t> aad) {
  CipherCtx ctx = make_ctx(true, key, nonce);
  if (!ctx) return std::unexpected(AeadError::setup);
  if (!fits_int(plaintext.size()) || !fits_int(aad.size())) return std::unexpected(AeadError::operation);
  if (!add_aad(ctx.get(), aad)) return std::unexpected(AeadError::operation);

  // One buffer holds both parts: 5 bytes of plaintext give 21 bytes, the ciphertext at 0 to 4 and
  // the tag at 5 to 20.
  Bytes out(plaintext.size() + kGcmTagSize);
  int written = 0;
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(), static_cast<int>(plaintext.size())) != 1) {
    return std::unexpected(AeadError::operation);
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::unexpected(AeadError::operation);
  const auto body = static_cast<std::size_t>(written + tail);
  // GCM does not pad, so the ciphertext is as long as the plaintext; the tag's position relies on
  // that.
  if (body != plaintext.size()) return std::unexpected(AeadError::operation);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), out.data() + body) != 1) {
    return std::unexpected(AeadError::operation);
  }
  return out;
}

std::expected<SecretBytes, AeadError> aes256_gcm_open(std::span<const std::uint8_t, kGcmKeySize> key,
                                                      std::span<const std::uint8_t, kGcmNonceSize> nonce,
                                                      std::span<const std::uint8_t> sealed,
                                                      std::span<const std::uint8_t> aad) {
  CipherCtx ctx = make_ctx(false, key, nonce);
  if (!ctx) return std::unexpected(AeadError::setup);
  // Input too short to hold a tag is reported like a wrong tag. Exactly 16 bytes is valid input: a
  // sealed empty text.
  if (sealed.size() < kGcmTagSize) return std::unexpected(AeadError::authentication);
  if (!fits_int(sealed.size()) || !fits_int(aad.size())) return std::unexpected(AeadError::operation);
  if (!add_aad(ctx.get(), aad)) return std::unexpected(AeadError::operation);

  const std::size_t body = sealed.size() - kGcmTagSize;
  // Plaintext lands here before the tag is checked. Each failing return destroys `out`, which
  // wipes it, so the caller never gets unverified bytes.
  SecretBytes out(body);
  int written = 0;
  if (body > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &written, sealed.data(), static_cast<int>(body)) != 1) {
    return std::unexpected(AeadError::operation);
  }
  // OpenSSL takes the expected tag through a non-const pointer; it only reads it.
  std::uint8_t tag[kGcmTagSize];
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end(), tag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag) != 1) {
    return std::unexpected(AeadError::operation);
  }
  int tail = 0;
  // The tag covers ciphertext, additional data, key and nonce, so a mismatch in one of them fails
  // here.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
    return std::unexpected(AeadError::authentication);
  }
  return out;
}

}  // namespace lumra::base
