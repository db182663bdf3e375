// Known-answer checks of the crypto wrappers in base, which the vault rests on.
#include <gtest/gtest.h>

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "base/crypto_hash.hpp"
#include "base/crypto_random.hpp"
#include "vault/test_bytes.hpp"

namespace lumra::base {
namespace {

using vault::test::from_hex;
using vault::test::to_hex;

// All values are hex text, and an empty string means no bytes. Ciphertext and tag are kept apart
// here, although sealing returns them joined.
struct GcmVector {
  const char* name;
  const char* key;
  const char* nonce;
  const char* plaintext;
  const char* aad;
  const char* ciphertext;
  const char* tag;
};

// AES-256 cases 13 to 16 of the published GCM test vectors (McGrew and Viega).
const GcmVector kGcmVectors[] = {
    {"case 13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0ab"
     "cc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case 16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0ab"
     "cc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// Each vector goes through three steps: seal and compare with the known answer, open and get the
// plaintext back, then change one bit and expect a refusal.
TEST(CryptoAead, Aes256GcmKnownAnswers) {
  for (const auto& v : kGcmVectors) {
    SCOPED_TRACE(v.name);
    const auto key = from_hex(v.key);
    const auto nonce = from_hex(v.nonce);
    const auto plaintext = from_hex(v.plaintext);
    const auto aad = from_hex(v.aad);
    // The fixed-size spans only view the vectors, so key and nonce must stay alive while they are
    // used, and the table's hex must give at least 32 and 12 bytes.
    const std::span<const std::uint8_t, 32> key_span(key.data(), 32);
    const std::span<const std::uint8_t, 12> nonce_span(nonce.data(), 12);

    const auto sealed = aes256_gcm_seal(key_span, nonce_span, plaintext, aad);
    ASSERT_TRUE(sealed);
    // The 16-byte tag follows the ciphertext. With no plaintext, as in case 13, the sealed result
    // is the tag alone.
    EXPECT_EQ(to_hex(*sealed), std::string(v.ciphertext) + v.tag);

    const auto opened = aes256_gcm_open(key_span, nonce_span, *sealed, aad);
    ASSERT_TRUE(opened);
    EXPECT_EQ(to_hex(opened->span()), v.plaintext);

    auto altered = *sealed;
    // The last byte belongs to the tag, so this works for the empty plaintext too.
    altered.back() ^= 1;
    const auto refused = aes256_gcm_open(key_span, nonce_span, altered, aad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AeadError::authentication);
  }
}

TEST(CryptoAead, ShortInputIsAnAuthenticationFailure) {
  const std::array<std::uint8_t, 32> key{};
  const std::array<std::uint8_t, 12> nonce{};
  // One byte less than the 16-byte tag, so there is no complete tag to verify. The caller gets the
  // same error as for a wrong tag and needs no separate length case.
  const std::array<std::uint8_t, 15> too_short{};
  const auto opened = aes256_gcm_open(key, nonce, too_short);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), AeadError::authentication);
}

// SHA-1 gives 20 bytes, 40 hex digits, and SHA-256 gives 32 bytes, 64 digits. The empty message
// has a digest of its own and is not an error.
TEST(CryptoHash, KnownDigests) {
  EXPECT_EQ(to_hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(to_hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CryptoBase64, EncodesTheStandardVectors) {
  // The lengths cover all three padding forms: two signs, one sign and none. The last pair reaches
  // the end of the alphabet: the bits of FB FF split into 62, 63 and 60, which are +, / and 8.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64_encode(vault::test::bytes_of(plain)), encoded);
    // Empty text decodes successfully to no bytes.
    const auto decoded = base64_decode_strict(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
}

TEST(CryptoBase64, RefusesNonCanonicalText) {
  // Strict decoding leaves one accepted text for each byte string. For example, Zg== is the letter
  // f; h differs from g only in the lowest of the four bits that padding discards, so a lenient
  // decoder would read Zh== as f too.
  const char* refused[] = {
      "Zg",      // missing padding
      "Zg=",     // short padding
      "Zh==",    // non-zero trailing bits
      "Zm9=",    // non-zero trailing bits with one pad
      "Zm9v\n",  // white space
      " Zm9v",   //
      "Zm-v",    // URL-safe alphabet
      "Zm_v",    //
      "Z===",    // too much padding
      "Zg==Zg==",  // padding in the middle
      "=Zm9",    //
  };
  for (const char* text : refused) EXPECT_FALSE(base64_decode_strict(text)) << text;
}

TEST(CryptoRandom, FillsAndDiffers) {
  const auto a = random_bytes(32);
  const auto b = random_bytes(32);
  // Both draws can fail, so they are checked before being dereferenced.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // Two random 32-byte draws are equal with a chance of 1 in 2^256, so a match means the generator
  // repeats itself.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace lumra::base
