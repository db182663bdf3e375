/*
 * Wraps the vault's data key with a key derived from the master password, and unwraps it again.
 * Saving writes the salt, the nonce, the sealed key and the derivation settings as one text
 * record; opening checks that record, derives the same key from it and opens the seal. The
 * password itself is not stored, so a right one shows only by the GCM tag matching.
 */
#include "vault/master_file.hpp"

#include <array>

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "base/crypto_random.hpp"
#include "vault/master_key.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bounds the memory and time a file can demand, so this must run before the derivation. The first
// value is in KiB: 8192 to 262144 is 8 to 256 MiB.
bool parameters_accepted(const MasterWrap& wrap) {
  return wrap.m >= 8192 && wrap.m <= 262144 && wrap.t >= 1 && wrap.t <= 10 && wrap.p >= 1 && wrap.p <= 4;
}

// The record's Base64 fields as raw bytes, with the lengths already checked by decode_wrap.
struct DecodedWrap {
  base::Bytes salt;
  base::Bytes nonce;
  base::Bytes cipher;
};

std::optional<DecodedWrap> decode_wrap(const MasterWrap& wrap) {
  auto salt = base::base64_decode_strict(wrap.salt);
  if (!salt) return std::nullopt;
  auto nonce = base::base64_decode_strict(wrap.nonce);
  if (!nonce) return std::nullopt;
  auto cipher = base::base64_decode_strict(wrap.cipher);
  if (!cipher) return std::nullopt;
  // The nonce must fit exactly, since unwrap_master_key takes a fixed-size part of it, and a
  // cipher shorter than the tag cannot be a sealed text.
  if (salt->size() < 8 || nonce->size() != base::kGcmNonceSize || cipher->size() < base::kGcmTagSize) {
    return std::nullopt;
  }
  return DecodedWrap{std::move(*salt), std::move(*nonce), std::move(*cipher)};
}

}  // namespace

std::expected<void, std::string> save_master_password(const std::filesystem::path& profile_dir,
                                                      const base::SecretKey32& key,
                                                      std::string_view master_password) {
  // A fresh salt on each save makes the same password derive a different key.
  std::array<std::uint8_t, 16> salt{};
  if (!base::fill_random(salt)) return std::unexpected("не удалось получить ключ из основного пароля");
  auto derived = derive_master_key(bytes_of(master_password), salt, kMasterMemoryKib, kMasterPasses, kMasterLanes);
  if (!derived) return std::unexpected("не удалось получить ключ из основного пароля");

  std::array<std::uint8_t, base::kGcmNonceSize> nonce{};
  if (!base::fill_random(nonce)) return std::unexpected("не удалось защитить ключ паролей");
  // The 32 key bytes become 48 with the 16-byte tag.
  auto cipher = base::aes256_gcm_seal(derived->span(), nonce, key.span());
  if (!cipher) {
    return std::unexpected(cipher.error() == base::AeadError::setup ? "ошибка шифрования основного пароля"
                                                                    : "не удалось защитить ключ паролей");
  }
  // The settings are stored with the result, so files written earlier still open after the
  // constants change, as long as their values stay within parameters_accepted.
  const MasterWrap wrap{.v = 1,
                        .salt = base::base64_encode(salt),
                        .nonce = base::base64_encode(nonce),
                        .cipher = base::base64_encode(*cipher),
                        .m = kMasterMemoryKib,
                        .t = kMasterPasses,
                        .p = kMasterLanes};
  const std::string text = write_master_wrap(wrap);
  return write_vault_file(passwords_master_path(profile_dir), bytes_of(text));
}

std::expected<base::SecretKey32, std::string> unwrap_master_key(const std::filesystem::path& profile_dir,
                                                                std::string_view master_password) {
  const auto text = read_whole_file(passwords_master_path(profile_dir));
  if (!text) return std::unexpected("не удалось открыть хранилище: " + text.error());
  const auto wrap = read_master_wrap(*text);
  if (!wrap) return std::unexpected("файл основного пароля повреждён");
  // The version is checked before the other fields are judged, so a file of another format is
  // reported as such and not as damaged.
  if (wrap->v != 1) return std::unexpected("хранилище создано другой версией LUMRA");
  if (!parameters_accepted(*wrap)) return std::unexpected("неверные параметры хранилища");
  const auto decoded = decode_wrap(*wrap);
  if (!decoded) return std::unexpected("повреждён файл основного пароля");

  // Uses the values from the file and not the current constants; any difference would derive
  // another key.
  auto derived = derive_master_key(bytes_of(master_password), decoded->salt, wrap->m, wrap->t, wrap->p);
  if (!derived) return std::unexpected(derived.error());
  const std::span<const std::uint8_t> nonce(decoded->nonce);
  auto plain = base::aes256_gcm_open(derived->span(), nonce.first<base::kGcmNonceSize>(), decoded->cipher);
  if (!plain) {
    if (plain.error() == base::AeadError::setup) return std::unexpected("ошибка шифрования основного пароля");
    // A wrong password and a damaged cipher look the same here.
    return std::unexpected("Неверный основной пароль.");
  }
  // A matching tag proves the key and the bytes, not their number, and the fixed-size part below
  // needs all 32.
  if (plain->size() != base::SecretKey32::kSize) return std::unexpected("повреждён ключ паролей");
  return base::SecretKey32(plain->span().first<base::SecretKey32::kSize>());
}

}  // namespace lumra::vault
