/*
 * Checks the sealed envelope that holds protected data: sealing with a key and entropy, then
 * opening with the same pair, gives the data back. Any altered byte, shortened blob, other key or
 * other entropy must make opening fail. The envelope also records which store keeps the key,
 * readable without the key.
 */
#include "platform/secrets/secret_envelope.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "base/crypto_random.hpp"

namespace lumra::platform::secrets {
namespace {

base::SecretKey32 random_key() {
  base::SecretKey32 key;
  EXPECT_TRUE(base::fill_random(key.span()));
  return key;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SecretEnvelope, RoundTripKeepsDataAndRecordsStore) {
  const auto key = random_key();
  const auto blob = seal_envelope(key, KeyStore::key_file, bytes_of("secret data"), bytes_of("entropy"));
  ASSERT_TRUE(blob);
  // The sealed data is as long as the plain data, here 11 bytes, and the rest is a fixed overhead.
  EXPECT_EQ(blob->size(), kEnvelopeOverhead + 11);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(blob->data()), 7), "LUMRASP");
  EXPECT_EQ(envelope_store(*blob), KeyStore::key_file);
  const auto opened = open_envelope(key, *blob, bytes_of("entropy"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()), "secret data");
}

TEST(SecretEnvelope, EveryAlteredByteIsRefused) {
  const auto key = random_key();
  const auto blob = seal_envelope(key, KeyStore::key_file, bytes_of("0123456789abcdef0123456789abcdef"), bytes_of("e"));
  ASSERT_TRUE(blob);
  // Flips one bit in each position in turn, so header bytes such as the store mark are covered as
  // well as the sealed data.
  for (std::size_t i = 0; i < blob->size(); ++i) {
    auto altered = *blob;
    altered[i] ^= 0x01;
    EXPECT_FALSE(open_envelope(key, altered, bytes_of("e"))) << "byte " << i;
  }
  auto cut = *blob;
  cut.pop_back();
  EXPECT_FALSE(open_envelope(key, cut, bytes_of("e")));
}

TEST(SecretEnvelope, WrongEntropyOrKeyIsRefused) {
  const auto key = random_key();
  const auto blob = seal_envelope(key, KeyStore::keyring, bytes_of("data"), bytes_of("entropy-A"));
  ASSERT_TRUE(blob);
  EXPECT_FALSE(open_envelope(key, *blob, bytes_of("entropy-B")));
  // Leaving the entropy out is refused like wrong entropy, not treated as a wildcard.
  EXPECT_FALSE(open_envelope(key, *blob, {}));
  EXPECT_FALSE(open_envelope(random_key(), *blob, bytes_of("entropy-A")));
}

TEST(SecretEnvelope, SameDataSealsDifferentlyEachTime) {
  const auto key = random_key();
  const auto a = seal_envelope(key, KeyStore::key_file, bytes_of("data"), {});
  const auto b = seal_envelope(key, KeyStore::key_file, bytes_of("data"), {});
  ASSERT_TRUE(a && b);
  // Key, data and entropy are equal, so the difference must come from something fresh in each
  // seal.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace lumra::platform::secrets
