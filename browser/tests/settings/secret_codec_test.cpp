/*
 * Checks that the AI key is stored only in protected form and survives reading and saving. The
 * helpers write a record to JSON and pull out the stored text, or parse a record holding just that
 * text. Protection goes through an installed codec, here a fake that lasts for its scope, so it
 * must exist before a record is written or read. Settings also keeps the stored text, which lets a
 * save reuse it.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/secret_codec.hpp"
#include "settings/settings_json.hpp"
#include "support/fake_secret_codec.hpp"

namespace lumra::settings {
namespace {

// The ai_key text as it stands in a written record.
std::string stored_key(const Settings& s) {
  // Compact style matters, because the marker below has no space after the colon.
  json::Writer w(json::Style::compact);
  write_settings(w, s);
  const std::string text = w.text();
  const std::string marker = "\"ai_key\":\"";
  auto start = text.find(marker) + marker.size();
  // Reads up to the next quote, which suits texts that contain none.
  return text.substr(start, text.find('"', start) - start);
}

Settings read_with_key(std::string_view stored) {
  auto s = json::parse<Settings>(std::string(R"({"ai_key": ")") + std::string(stored) + "\"}");
  EXPECT_TRUE(s) << s.error();
  // A failed parse is reported above, and the test goes on with defaults.
  return s.value_or(default_settings());
}

TEST(SecretSettings, KeyIsProtectedOnDiskAndOpenedOnRead) {
  testing::ScopedFakeSecretCodec codec;
  Settings s = default_settings();
  s.ai_key = "sk-secret-123";
  const std::string stored = stored_key(s);
  EXPECT_TRUE(stored.starts_with(kProtectedPrefix)) << stored;
  EXPECT_EQ(stored.find("sk-secret"), std::string::npos);
  EXPECT_EQ(read_with_key(stored).ai_key, "sk-secret-123");
}

TEST(SecretSettings, EmptyKeyIsTheEmptyText) {
  testing::ScopedFakeSecretCodec codec;
  EXPECT_EQ(stored_key(default_settings()), "");
  // An empty key must not reach the codec, or a record without a key would look as if it had one.
  EXPECT_EQ(codec->protect_calls, 0);
}

TEST(SecretSettings, PlainKeyOfAnOlderFileIsReadAndProtectedOnTheNextSave) {
  testing::ScopedFakeSecretCodec codec;
  Settings s = read_with_key("sk-plain");
  EXPECT_EQ(s.ai_key, "sk-plain");
  // A text without the prefix is taken as the plain key, and the next write protects it.
  EXPECT_TRUE(stored_key(s).starts_with(kProtectedPrefix));
}

TEST(SecretSettings, UnchangedKeyIsWrittenBackWithTheSameBytes) {
  testing::ScopedFakeSecretCodec codec;
  Settings s = default_settings();
  s.ai_key = "sk-1";
  const std::string first = stored_key(s);
  EXPECT_EQ(stored_key(s), first);
  Settings back = read_with_key(first);
  EXPECT_EQ(stored_key(back), first);
  // Three writes cost one call: the first protects the key, and both the repeat and the copy read
  // back reuse that text.
  EXPECT_EQ(codec->protect_calls, 1);
}

TEST(SecretSettings, KeyThatCannotBeOpenedIsKeptUntilTheUserReplacesIt) {
  std::string stored;
  {
    testing::ScopedFakeSecretCodec codec;
    Settings s = default_settings();
    s.ai_key = "sk-locked";
    stored = stored_key(s);
  }
  // A new fake can open what the first one made, so only the lock set below stands in the way.
  testing::ScopedFakeSecretCodec codec;
  codec->locked = true;
  Settings s = read_with_key(stored);
  EXPECT_EQ(s.ai_key, "") << "reported as not set";
  EXPECT_EQ(stored_key(s), stored) << "a save keeps the protected text";
  // A copy must carry the kept text along, or saving it would lose the key.
  Settings copy = s;
  EXPECT_EQ(stored_key(copy), stored);

  codec->locked = false;
  EXPECT_EQ(read_with_key(stored_key(s)).ai_key, "sk-locked") << "opens once the keyring is unlocked";

  // ai_key is already empty while locked, so assigning an empty text could not tell clearing from
  // not opened. The setter also drops the kept text.
  set_ai_key(s, "");
  EXPECT_EQ(stored_key(s), "") << "the user cleared it";
  set_ai_key(s, "sk-new");
  EXPECT_EQ(read_with_key(stored_key(s)).ai_key, "sk-new");
}

TEST(SecretSettings, DamagedProtectedTextReadsAsNoKey) {
  testing::ScopedFakeSecretCodec codec;
  EXPECT_EQ(read_with_key(std::string(kProtectedPrefix) + "not base64!").ai_key, "");
  // This one is well-formed base64, but the codec did not make it. Both cases still parse as a
  // record.
  EXPECT_EQ(read_with_key(std::string(kProtectedPrefix) + "QUJD").ai_key, "");
}

TEST(SecretSettings, NeverWrittenInClearWithoutProtection) {
  Settings s = default_settings();
  s.ai_key = "sk-nowhere";
  EXPECT_EQ(stored_key(s), "");  // no codec installed
  testing::ScopedFakeSecretCodec codec;
  codec->unavailable = true;
  // An installed codec that cannot protect counts like none: the key is left out of the record.
  EXPECT_EQ(stored_key(s), "");
}

}  // namespace
}  // namespace lumra::settings
