/*
 * Checks that a passwords key protected into passwords.key comes back unchanged, and that damaged
 * or foreign files are refused with a set message. The fixture gives each test its own temporary
 * profile, protector and key. Most tests call protect_passwords_key first, then edit or copy the
 * file, then call read_passwords_key. Both calls must work with the same wrapping key, so the
 * stored golden file needs a protector built from a known key instead of the fixture's.
 */
#include "vault/key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/secrets/fake_secret_protector.hpp"
#include "platform/secrets/user_secret_protector.hpp"
#include "platform/secrets/wrapping_key_file.hpp"
#include "support/temp_dir.hpp"
#include "vault/data_key.hpp"
#include "vault/test_bytes.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;
using platform::secrets::FakeSecretProtector;
using testing::TempDir;

// The mask drops the file type bits that stat puts above the permissions: 0100600 & 07777 gives
// 0600. If stat fails, the zeroed struct yields mode 0, so the caller's comparison fails too.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Fills the 32 bytes with consecutive values, so key_of_range(0x20) holds 0x20 to 0x3f. The golden
// tests rely on these exact bytes.
base::SecretKey32 key_of_range(std::uint8_t first) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return base::SecretKey32(bytes);
}

class KeyFile : public ::testing::Test {
 protected:
  TempDir temp;
  // Neither folder level exists yet. The write has to create both, which is what lets the first
  // test check the profile's 0700 mode. Members initialize in declaration order, so temp must stay
  // above profile, and profile above file.
  fs::path profile = temp / "profiles" / "work";
  fs::path file = profile / "passwords.key";
  FakeSecretProtector protector;
  base::SecretKey32 key = new_data_key().value();
};

TEST_F(KeyFile, RoundTripWithLayoutAndPrivateModes) {
  ASSERT_TRUE(protect_passwords_key(profile, key, protector));
  const std::string bytes = testing::read_file(file);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 8), "LUMRAPW1");
  // Rebuilds the little-endian length after the 8-byte mark: bytes 2C 01 00 00 would give 0x12C,
  // or 300. The casts stop a char above 0x7f from being sign-extended, and the last one keeps the
  // shift by 24 out of the sign bit of int. The 12 subtracted below is the mark plus this field.
  const std::uint32_t n = static_cast<std::uint8_t>(bytes[8]) | static_cast<std::uint8_t>(bytes[9]) << 8 |
                          static_cast<std::uint8_t>(bytes[10]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[11])) << 24;
  EXPECT_EQ(n, bytes.size() - 12);
  EXPECT_EQ(bytes.substr(12, 7), "LUMRASP");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(profile), 0700u);
  EXPECT_FALSE(fs::exists(profile / "passwords.tmp"));

  const auto read = read_passwords_key(profile, protector);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, key);
}

TEST_F(KeyFile, RoundTripWithTheUsersKeyFileProtection) {
  platform::secrets::UserSecretProtector user({.key_dir = temp / "config" / "lumra-secrets", .use_keyring = false});
  ASSERT_TRUE(protect_passwords_key(profile, key, user));
  EXPECT_EQ(read_passwords_key(profile, user).value(), key);

  // The profile copied to another user (another wrapping key) does not open.
  const fs::path copy = temp / "other-user-profile";
  fs::create_directories(copy);
  fs::copy_file(file, copy / "passwords.key");
  platform::secrets::UserSecretProtector other({.key_dir = temp / "other" / "lumra-secrets", .use_keyring = false});
  const auto refused = read_passwords_key(copy, other);
  ASSERT_FALSE(refused);
  // That user has no wrapping key at all: reading never makes one up.
  EXPECT_EQ(refused.error(), "система не смогла расшифровать ключ паролей: " +
                                 std::string(platform::secrets::kMissingKeyText));
  EXPECT_FALSE(fs::exists(temp / "other"));
}

TEST_F(KeyFile, GoldenFileReadsBackTheKnownKey) {
  fs::create_directories(profile);
  fs::copy_file(fs::path(LUMRA_VAULT_GOLDEN_DIR) / "passwords.key", file);
  // A protector built without a key cannot open another instance's blob, as a later test shows, so
  // the golden file needs this fixed wrapping key.
  FakeSecretProtector golden_protector(key_of_range(0x40));
  const auto read = read_passwords_key(profile, golden_protector);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, key_of_range(0x20));

  // Bytes after the blob are ignored.
  testing::write_file(file, testing::read_file(file) + "trailing");
  EXPECT_EQ(read_passwords_key(profile, golden_protector).value(), key_of_range(0x20));
}

TEST_F(KeyFile, DamagedFilesAreRefused) {
  ASSERT_TRUE(protect_passwords_key(profile, key, protector));
  const std::string good = testing::read_file(file);
  std::string past_end = good;
  // Raises the low byte of the length, so the header claims one byte more than the file holds.
  // This works while that byte is below 255.
  past_end[8] = static_cast<char>(static_cast<std::uint8_t>(past_end[8]) + 1);
  std::string tampered = good;
  // Flips one bit inside the blob and leaves the header intact. The file parses, and the failure
  // comes from decrypting, hence the different message.
  tampered[tampered.size() - 5] ^= 0x01;
  const std::pair<std::string, std::string> cases[] = {
      {good.substr(0, 11), "файл ключа паролей повреждён"},
      {"LUMRAPW2" + good.substr(8), "файл ключа паролей повреждён"},
      {past_end, "файл ключа паролей повреждён"},
      {tampered, "система не смогла расшифровать ключ паролей"},
  };
  for (const auto& [content, message] : cases) {
    testing::write_file(file, content);
    const auto read = read_passwords_key(profile, protector);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), message);
  }
}

TEST_F(KeyFile, AnotherUserOrAWrongLengthKeyIsRefused) {
  ASSERT_TRUE(protect_passwords_key(profile, key, protector));
  FakeSecretProtector another_user;
  EXPECT_EQ(read_passwords_key(profile, another_user).error(), "система не смогла расшифровать ключ паролей");

  // A protected secret of 31 bytes in a well-formed file.
  const std::array<std::uint8_t, 31> short_key{};
  // Made with the fixture's own protector so that decryption succeeds and the length of the secret
  // is what gets refused.
  auto blob = protector.protect(short_key, test::bytes_of("LUMRA-passwords-k1")).value();
  std::string content = "LUMRAPW1";
  // Writes the length as one byte and three zeros, which is right only for a blob shorter than 256
  // bytes.
  content += static_cast<char>(blob.size());
  content += std::string(3, '\0');
  content.append(blob.begin(), blob.end());
  testing::write_file(file, content);
  EXPECT_EQ(read_passwords_key(profile, protector).error(), "ключ паролей повреждён");
}

TEST_F(KeyFile, MissingFileAndFailedProtection) {
  const auto missing = read_passwords_key(profile, protector);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("не удалось открыть ключ паролей: ")) << missing.error();

  // With protection failing, no key file may appear, not even a partial one.
  protector.fail_protect = true;
  const auto written = protect_passwords_key(profile, key, protector);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("системная защита ключа: ")) << written.error();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace lumra::vault
