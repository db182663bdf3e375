/*
 * Checks that ProtectorCodec turns a secret into an unreadable blob and back through the protector
 * it owns, and that a failure on either side comes back as nullopt. The last test installs the
 * codec for the settings code and follows an AI key into its stored form and back.
 */
#include "app/secret_codec/protector_codec.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/secrets/fake_secret_protector.hpp"
#include "settings/secret_codec.hpp"

namespace lumra::app::secret_codec {
namespace {

using platform::secrets::FakeSecretProtector;

// Keeps a raw pointer to the fake before ownership moves into the codec, so a test can switch
// failures on later. The pointer is valid only while the codec lives.
struct Codec {
  Codec() {
    auto fake = std::make_unique<FakeSecretProtector>();
    protector = fake.get();
    codec = std::make_shared<ProtectorCodec>(std::move(fake));
  }
  FakeSecretProtector* protector = nullptr;
  std::shared_ptr<ProtectorCodec> codec;
};

TEST(ProtectorCodec, ABlobOpensOnlyWithItsOwnUsersKey) {
  Codec mine;
  Codec other;
  const std::string key = "sk-secret-ключ";
  auto blob = mine.codec->protect(key);
  ASSERT_TRUE(blob.has_value());
  const std::string raw(blob->begin(), blob->end());
  EXPECT_EQ(raw.find("sk-secret"), std::string::npos);
  EXPECT_EQ(mine.codec->unprotect(*blob), key);
  EXPECT_EQ(other.codec->unprotect(*blob), std::nullopt);

  std::vector<std::uint8_t> damaged = *blob;
  // Flipping one bit of the last byte is enough for the blob to be refused instead of opening to a
  // wrong text.
  damaged.back() ^= 1;
  EXPECT_EQ(mine.codec->unprotect(damaged), std::nullopt);
}

TEST(ProtectorCodec, AFailingProtectorGivesNothing) {
  Codec c;
  c.protector->fail_protect = true;
  EXPECT_EQ(c.codec->protect("key"), std::nullopt);
  // Protecting must work again here, because the unprotect failure needs an intact blob to be
  // meaningful.
  c.protector->fail_protect = false;
  auto blob = c.codec->protect("key");
  ASSERT_TRUE(blob.has_value());
  c.protector->fail_unprotect = true;
  EXPECT_EQ(c.codec->unprotect(*blob), std::nullopt);
}

TEST(ProtectorCodec, InstalledTheAiKeyIsStoredProtectedAndReadBack) {
  Codec c;
  settings::install_secret_codec(c.codec);
  settings::Settings s;
  s.ai_key = "sk-live-123";
  const std::string stored = settings::ai_key_for_file(s);
  EXPECT_TRUE(stored.starts_with(settings::kProtectedPrefix)) << stored;
  EXPECT_EQ(stored.find("sk-live-123"), std::string::npos);

  settings::Settings read;
  settings::ai_key_from_file(read, stored);
  EXPECT_EQ(read.ai_key, "sk-live-123");
  // The installed codec is shared by the whole process, so it is taken out again before other
  // tests run.
  settings::install_secret_codec(nullptr);
}

}  // namespace
}  // namespace lumra::app::secret_codec
