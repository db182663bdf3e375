/*
 * Seals single passwords under a vault's data key into base64 text and opens them again. The bytes
 * under the base64 are a 12-byte nonce, the ciphertext and a 16-byte tag, and the tests damage or
 * build that layout by hand to see which message comes back.
 */
#include "vault/field_seal.hpp"

#include <gtest/gtest.h>

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "vault/data_key.hpp"

namespace lumra::vault {
namespace {

class FieldSeal : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so each one has its own key.
  VaultState vault{.entries = {}, .key = new_data_key().value(), .has_master = false};
};

TEST_F(FieldSeal, RoundTripsTextsIncludingEmptyAndNonAscii) {
  // The explicit length of 10 keeps the text after the NUL, which would otherwise end the string.
  for (const std::string& text : {std::string(), std::string("hunter2"), std::string("пароль с пробелом "), std::string("nul\0inside", 10)}) {
    const auto sealed = encrypt_password(vault, text);
    ASSERT_TRUE(sealed) << sealed.error();
    // Padded base64 turns each started group of 3 bytes into 4 characters: hunter2 gives 12 + 7 +
    // 16 = 35 bytes, 12 groups, 48 characters.
    EXPECT_EQ(sealed->size(), (12 + text.size() + 16 + 2) / 3 * 4);
    const auto opened = decrypt_password(vault, *sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, text);
  }
  EXPECT_EQ(encrypt_password(vault, "")->size(), 40u);
}

TEST_F(FieldSeal, FreshNonceEachTime) {
  EXPECT_NE(encrypt_password(vault, "same").value(), encrypt_password(vault, "same").value());
}

TEST_F(FieldSeal, DamagedStoredTextsFailWithTheirOwnMessages) {
  const auto sealed = base::base64_decode_strict(encrypt_password(vault, "secret").value()).value();
  auto flipped = sealed;
  // Index 12 is the first ciphertext byte, right after the nonce.
  flipped[12] ^= 0x01;
  // Nonce and tag need 28 bytes, so 27 is malformed, while 28 gets as far as decryption and fails
  // there.
  const base::Bytes twenty_seven(27, 0);
  const base::Bytes twenty_eight(28, 0);
  const std::pair<std::string, std::string> cases[] = {
      {"not base64!", "повреждена запись пароля"},
      {"AAAA", "повреждена запись пароля"},
      {base::base64_encode(twenty_seven), "повреждена запись пароля"},
      {base::base64_encode(twenty_eight), "не удалось расшифровать пароль"},
      {base::base64_encode(flipped), "не удалось расшифровать пароль"},
  };
  for (const auto& [stored, message] : cases) {
    const auto opened = decrypt_password(vault, stored);
    ASSERT_FALSE(opened) << stored;
    EXPECT_EQ(opened.error(), message) << stored;
  }
  VaultState other{.entries = {}, .key = new_data_key().value(), .has_master = false};
  EXPECT_EQ(decrypt_password(other, encrypt_password(vault, "x").value()).error(), "не удалось расшифровать пароль");
}

TEST_F(FieldSeal, PlaintextThatIsNotUtf8IsRefused) {
  // Sealed by hand, as a damaged writer could have done.
  const std::array<std::uint8_t, 12> nonce{};
  // C3 starts a two-byte sequence, but 28 is not a continuation byte.
  const std::array<std::uint8_t, 2> bad_utf8{0xC3, 0x28};
  // Sealed with the vault's own key, so authentication passes and only the UTF-8 check can refuse
  // it.
  auto body = base::aes256_gcm_seal(vault.key.span(), nonce, bad_utf8).value();
  base::Bytes stored(nonce.begin(), nonce.end());
  stored.insert(stored.end(), body.begin(), body.end());
  const auto opened = decrypt_password(vault, base::base64_encode(stored));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "пароль повреждён");
}

}  // namespace
}  // namespace lumra::vault
