/*
 * Checks the passwords.master record, which wraps the data key under a key derived from the master
 * password. save_master_password writes the record and unwrap_master_key reads it back, while
 * write_master_wrap and read_master_wrap handle the JSON alone. Tests either save and unwrap in
 * one temporary profile, or place hand-made or golden text in the file and compare the resulting
 * message. The messages tell apart unparsable text, a foreign version, parameters out of range,
 * bad fields and a wrong password.
 */
#include "vault/master_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "support/temp_dir.hpp"
#include "vault/data_key.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class MasterFile : public ::testing::Test {
 protected:
  TempDir temp;
  // The folder is not created here, so saving must make it, with mode 0700. Tests that place a
  // file by hand create it themselves.
  fs::path profile = temp / "profile";
  fs::path file = profile / "passwords.master";
  base::SecretKey32 key = new_data_key().value();

  // Replaces the file with the given text and reduces the outcome to one string, "ok" or the
  // error, so that tables can compare it directly. The key itself is dropped, so "ok" does not say
  // which key came out.
  std::string unwrap_error(const std::string& content, const std::string& password = "pw") {
    fs::create_directories(profile);
    testing::write_file(file, content);
    const auto result = unwrap_master_key(profile, password);
    return result ? "ok" : result.error();
  }
};

TEST_F(MasterFile, WritesTheCompactLayoutAndReadsItBack) {
  ASSERT_TRUE(save_master_password(profile, key, "correct horse"));
  const std::string text = testing::read_file(file);
  // The base64 lengths fix the sizes: 22 characters plus "==" are a 16-byte salt, 16 characters a
  // 12-byte nonce, and 64 characters a 48-byte cipher, which is the 32-byte key plus 16 more. The
  // whole text must match, so a blank, a newline at the end or a reordered member fails.
  const std::regex layout(
      R"(\{"v":1,"salt":"[A-Za-z0-9+/]{22}==","nonce":"[A-Za-z0-9+/]{16}","cipher":"[A-Za-z0-9+/]{64}","m":19456,"t":2,"p":1\})");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(profile), 0700u);

  const auto unwrapped = unwrap_master_key(profile, "correct horse");
  ASSERT_TRUE(unwrapped) << unwrapped.error();
  EXPECT_EQ(*unwrapped, key);
}

TEST(MasterWrapJson, WritesMembersInOrderWithoutBlanks) {
  // These values are far shorter than a real salt, nonce or cipher, yet the record reads back.
  // read_master_wrap leaves sizes alone; unwrap_master_key is where a short salt is refused.
  const MasterWrap wrap{.v = 1, .salt = "c2FsdA==", .nonce = "bm9uY2U=", .cipher = "Y2lwaGVy", .m = 19456, .t = 2, .p = 1};
  const std::string text = write_master_wrap(wrap);
  EXPECT_EQ(text, R"({"v":1,"salt":"c2FsdA==","nonce":"bm9uY2U=","cipher":"Y2lwaGVy","m":19456,"t":2,"p":1})");
  const auto read = read_master_wrap(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->cipher, "Y2lwaGVy");
  EXPECT_EQ(read->m, 19456u);
}

TEST_F(MasterFile, WrongPasswordFailsAndLeavesTheFile) {
  ASSERT_TRUE(save_master_password(profile, key, "correct horse"));
  const std::string before = testing::read_file(file);
  // A trailing blank and a different capital both count as wrong, so the password is neither
  // trimmed nor case-folded. An empty one gets the same answer here, while open_vault asks for a
  // password before it comes to this.
  for (const char* wrong : {"correct horse ", "Correct horse", ""}) {
    const auto result = unwrap_master_key(profile, wrong);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Неверный основной пароль.");
  }
  EXPECT_EQ(testing::read_file(file), before);
}

TEST_F(MasterFile, GoldenFileUnwrapsToTheKnownKey) {
  fs::create_directories(profile);
  fs::copy_file(fs::path(LUMRA_VAULT_GOLDEN_DIR) / "passwords.master", file);
  // The password mixes ASCII and Cyrillic, so the golden file also pins the encoding of the bytes
  // that go into the derivation.
  const auto unwrapped = unwrap_master_key(profile, "correct horse ключ");
  ASSERT_TRUE(unwrapped) << unwrapped.error();
  std::array<std::uint8_t, 32> expected{};
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(0x20 + i);
  EXPECT_EQ(*unwrapped, base::SecretKey32(expected));
}

TEST_F(MasterFile, TamperedCipherReadsAsAWrongPassword) {
  fs::create_directories(profile);
  std::string text = testing::read_file(fs::path(LUMRA_VAULT_GOLDEN_DIR) / "passwords.master");
  // 10 is the length of the searched text "cipher":" with its quotes and colon, so the index lands
  // on the first base64 character of the value.
  const auto at = text.find("\"cipher\":\"") + 10;
  // Swaps in another valid base64 letter, and the choice between A and B guarantees a change.
  // Length and decoding stay good, so the damage shows up only when the key is unwrapped, where it
  // looks the same as a wrong password.
  text[at] = text[at] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unwrap_error(text, "correct horse ключ"), "Неверный основной пароль.");
}

TEST_F(MasterFile, ChecksTheRecordBeforeDerivingAKey) {
  const std::string salt = "AAECAwQFBgcICQoLDA0ODw==";
  const std::string nonce = "oKGio6Slpqeoqaqr";
  const std::string cipher = "mIe5wjjEngs2BQ/C1zW0Jn9BrU7gp3dx7Ck3lmn1zBgb4aQZn9Dg6VXQ1t/nYHKF";
  // The version is passed as a whole member with its comma, so a case can leave it out or repeat
  // it. The numbers are text for the same reason: 19456.0 or 4294967296 could not be passed as a
  // std::uint32_t.
  auto wrap = [&](const std::string& v, const std::string& s, const std::string& m, const std::string& t,
                  const std::string& p) {
    return "{" + v + "\"salt\":\"" + s + "\",\"nonce\":\"" + nonce + "\",\"cipher\":\"" + cipher + "\",\"m\":" + m +
           ",\"t\":" + t + ",\"p\":" + p + "}";
  };
  // No case expects the wrong-password message, so each record is refused before the password
  // matters. The first five step outside the ranges, such as m at 8191 and 262145 or t at 0 and
  // 11. A missing version counts as a foreign one. A salt must decode to 16 bytes with its
  // padding: "AAECAwQFBg==" gives just 7. The rest fail in parsing, among them 4294967296, which
  // is 2^32 and one too many for 32 bits.
  const std::pair<std::string, std::string> cases[] = {
      {wrap("\"v\":1,", salt, "262145", "2", "1"), "неверные параметры хранилища"},
      {wrap("\"v\":1,", salt, "8191", "2", "1"), "неверные параметры хранилища"},
      {wrap("\"v\":1,", salt, "19456", "0", "1"), "неверные параметры хранилища"},
      {wrap("\"v\":1,", salt, "19456", "11", "1"), "неверные параметры хранилища"},
      {wrap("\"v\":1,", salt, "19456", "2", "5"), "неверные параметры хранилища"},
      {wrap("\"v\":2,", salt, "19456", "2", "1"), "хранилище создано другой версией LUMRA"},
      {wrap("", salt, "19456", "2", "1"), "хранилище создано другой версией LUMRA"},
      {wrap("\"v\":1,", "", "19456", "2", "1"), "повреждён файл основного пароля"},
      {wrap("\"v\":1,", "AAECAwQFBg==", "19456", "2", "1"), "повреждён файл основного пароля"},
      {wrap("\"v\":1,", "AAECAwQFBgcICQoLDA0ODw", "19456", "2", "1"), "повреждён файл основного пароля"},
      {wrap("\"v\":1,\"v\":1,", salt, "19456", "2", "1"), "файл основного пароля повреждён"},
      {wrap("\"v\":1,", salt, "19456.0", "2", "1"), "файл основного пароля повреждён"},
      {wrap("\"v\":1,", salt, "-1", "2", "1"), "файл основного пароля повреждён"},
      {wrap("\"v\":1,", salt, "4294967296", "2", "1"), "файл основного пароля повреждён"},
      {wrap("\"v\":\"1\",", salt, "19456", "2", "1"), "файл основного пароля повреждён"},
      {wrap("\"v\":1,", salt, "19456", "2", "1") + "x", "файл основного пароля повреждён"},
      {"[1,\"" + salt + "\",\"" + nonce + "\",\"" + cipher + "\",19456,2,1,0]", "файл основного пароля повреждён"},
      {"", "файл основного пароля повреждён"},
      // Missing trailing elements read as 0, which the range check refuses.
      {"[1,\"" + salt + "\",\"" + nonce + "\"]", "неверные параметры хранилища"},
  };
  for (const auto& [content, message] : cases) EXPECT_EQ(unwrap_error(content), message) << content;
}

TEST_F(MasterFile, ArrayFormUnknownMembersAndBlanksAreRead) {
  const std::string golden = testing::read_file(fs::path(LUMRA_VAULT_GOLDEN_DIR) / "passwords.master");
  const auto wrap = read_master_wrap(golden).value();
  // The array form has no names, so its elements must follow the member order: v, salt, nonce,
  // cipher, m, t, p.
  const std::string array = "[1,\"" + wrap.salt + "\",\"" + wrap.nonce + "\",\"" + wrap.cipher + "\",19456,2,1]";
  std::string extra = golden;
  // Index 1 is just behind the opening brace. The unknown member holds an object with an array in
  // it, so the reader has to skip a nested value whole, not just up to the next comma.
  extra.insert(1, "\"comment\":{\"nested\":[1,2]},");
  for (const std::string& content : {array, extra, " \n\t" + golden + "\n "}) {
    EXPECT_EQ(unwrap_error(content, "correct horse ключ"), "ok") << content;
  }
}

TEST_F(MasterFile, StaleTemporaryFileIsReplacedAndRemoved) {
  fs::create_directories(profile);
  testing::write_file(profile / "passwords.tmp", "stale half-written content");
  ::chmod((profile / "passwords.tmp").c_str(), 0644);
  // The leftover file is readable by others (0644). The result must still be 0600, so the old
  // file's mode may not carry over to the new one.
  ASSERT_TRUE(save_master_password(profile, key, "pw"));
  EXPECT_FALSE(fs::exists(profile / "passwords.tmp"));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(unwrap_master_key(profile, "pw").value(), key);
}

TEST_F(MasterFile, MissingFileNamesTheCause) {
  const auto result = unwrap_master_key(profile, "pw");
  ASSERT_FALSE(result);
  // Only the start is compared; the text after the colon names the cause and is printed on
  // failure.
  EXPECT_TRUE(result.error().starts_with("не удалось открыть хранилище: ")) << result.error();
}

}  // namespace
}  // namespace lumra::vault
