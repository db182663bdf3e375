/*
 * Checks how open_vault chooses its way in from the files in a profile, and how it migrates the
 * older vault.json. A master file asks for the password, a key file alone opens through the
 * protector, and an older vault is decrypted, rewritten in the new form and renamed. The entries
 * live in passwords.db, sealed under a data key that the key file and the master file each wrap,
 * so tests must write all of them with the same key. Failed attempts must leave the files as they
 * were, so that a later attempt can still succeed.
 */
#include "vault/open_vault.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "platform/secrets/fake_secret_protector.hpp"
#include "support/temp_dir.hpp"
#include "vault/data_key.hpp"
#include "vault/key_file.hpp"
#include "vault/master_file.hpp"
#include "vault/master_key.hpp"
#include "vault/passwords_db.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Gives a view of the text without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "vault.json" as the older program wrote it: the logins' JSON sealed under
// an Argon2id key of the master password (cheapest accepted parameters).
std::string legacy_file(std::string_view master, std::string_view payload, std::string_view version = "1") {
  // Salt and nonce are fixed, so the same arguments give the same file each time.
  const std::array<std::uint8_t, 16> salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::array<std::uint8_t, base::kGcmNonceSize> nonce{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  const auto key = derive_master_key(bytes_of(master), salt, 8192, 1, 1).value();
  const auto cipher = base::aes256_gcm_seal(key.span(), nonce, bytes_of(payload)).value();
  // The version goes in as raw text, which lets a test ask for "2" while everything else still
  // decrypts.
  return "{\"version\":" + std::string(version) + ",\"salt\":\"" + base::base64_encode(salt) + "\",\"nonce\":\"" +
         base::base64_encode(nonce) + "\",\"cipher\":\"" + base::base64_encode(cipher) + "\",\"m\":8192,\"t\":1,\"p\":1}";
}

// Four logins for three accounts, with ids that cannot all be kept: 7 twice, 0 and -3. The older
// format has no created or last_used member, so migration has to fill both in.
constexpr std::string_view kLogins =
    R"({"entries":[)"
    R"({"id":7,"origin":"https://a.test","title":"A","username":"ann","password":"one","updated":1600000000},)"
    R"({"id":0,"origin":"https://b.test","title":"B","username":"bob","password":"two","updated":0},)"
    R"({"id":-3,"origin":"https://c.test","title":"C","username":"cat","password":"three","updated":5},)"
    R"({"id":7,"origin":"https://a.test","title":"A2","username":"ann","password":"four","updated":1600000001}]})";

class OpenVault : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path profile = temp / "profile";
  platform::secrets::FakeSecretProtector protector;

  void SetUp() override { fs::create_directories(profile); }
  // This really opens the vault: with a vault.json and the right password it would migrate it.
  // Repeated calls compare like with like only while they fail.
  std::string error_of(std::string_view master) {
    auto opened = open_vault(profile, master, protector);
    return opened ? "ok" : opened.error();
  }
};

TEST_F(OpenVault, WhichFileDecidesHowItOpens) {
  EXPECT_EQ(error_of(""), "Хранилище паролей ещё не создано.");
  EXPECT_EQ(error_of("anything"), "Хранилище паролей ещё не создано.");
  // A database alone is no vault.
  ASSERT_TRUE(write_vault_entries(profile, VaultState{.entries = {}, .key = new_data_key().value()}));
  EXPECT_EQ(error_of("x"), "Хранилище паролей ещё не создано.");

  // The key file opens without a password, and a typed one is not used.
  const auto key = new_data_key().value();
  // The database and the key file below must carry this same key, otherwise the entry could not be
  // read back.
  VaultState stored{.entries = {}, .key = key, .has_master = false};
  VaultEntry entry;
  entry.id = 1;
  entry.origin = "https://a.test";
  entry.password = "p";
  stored.entries.push_back(entry);
  ASSERT_TRUE(write_vault_entries(profile, stored));
  ASSERT_TRUE(protect_passwords_key(profile, key, protector));
  auto by_key = open_vault(profile, "typed", protector);
  ASSERT_TRUE(by_key) << by_key.error();
  EXPECT_FALSE(by_key->has_master);
  ASSERT_EQ(by_key->entries.size(), 1u);
  EXPECT_EQ(by_key->entries[0].password, "p");

  // With the master file as well, the master file decides.
  ASSERT_TRUE(save_master_password(profile, key, "master pw"));
  // An empty password gets a prompt of its own instead of the wrong-password message, so a caller
  // can tell "ask for it" from "ask again".
  EXPECT_EQ(error_of(""), "Введи основной пароль.");
  EXPECT_EQ(error_of("wrong one"), "Неверный основной пароль.");
  auto by_master = open_vault(profile, "master pw", protector);
  ASSERT_TRUE(by_master) << by_master.error();
  EXPECT_TRUE(by_master->has_master);
  // Both files wrap the same data key, so setting a master password does not require sealing the
  // entries again.
  EXPECT_EQ(by_master->key, key);
}

TEST_F(OpenVault, LostPerUserKeyFailsWithoutTouchingTheFiles) {
  const auto key = new_data_key().value();
  ASSERT_TRUE(write_vault_entries(profile, VaultState{.entries = {}, .key = key}));
  ASSERT_TRUE(protect_passwords_key(profile, key, protector));
  const std::string key_file = testing::read_file(profile / "passwords.key");
  platform::secrets::FakeSecretProtector another_user;
  EXPECT_EQ(open_vault(profile, "", another_user).error(), "система не смогла расшифровать ключ паролей");
  EXPECT_EQ(testing::read_file(profile / "passwords.key"), key_file);
  // The right protector still opens the vault, so the failed attempt has cost nothing.
  EXPECT_TRUE(open_vault(profile, "", protector));
}

TEST_F(OpenVault, LinkedOrHugeVaultFilesAreRefused) {
  // The linked file is a valid older vault and the password is right, so the link itself is the
  // reason for the refusal.
  testing::write_file(temp / "elsewhere", legacy_file("master pw", kLogins));
  fs::create_symlink(temp / "elsewhere", profile / "vault.json");
  EXPECT_TRUE(error_of("master pw").starts_with("не удалось прочитать старый сейф: ")) << error_of("master pw");
  fs::remove(profile / "vault.json");
  // 5 MiB of blanks. The answer is the read error and not the "no LUMRA vault" one that unparsable
  // content gets, so the size is refused before parsing.
  testing::write_file(profile / "vault.json", std::string(5u << 20, ' '));
  EXPECT_TRUE(error_of("master pw").starts_with("не удалось прочитать старый сейф: "));
  EXPECT_FALSE(fs::exists(profile / "passwords.master"));
}

TEST_F(OpenVault, MigratesTheOlderVault) {
  testing::write_file(profile / "vault.json", legacy_file("master pw", kLogins));
  EXPECT_EQ(error_of(""), "Старый сейф открывается основным паролем. Введи его.");
  EXPECT_EQ(error_of("not it"), "Неверный основной пароль.");
  // A wrong password must not start the migration: neither of the new files may exist yet.
  EXPECT_FALSE(fs::exists(profile / "passwords.master"));
  EXPECT_FALSE(fs::exists(profile / "passwords.db"));

  auto migrated = open_vault(profile, "master pw", protector);
  ASSERT_TRUE(migrated) << migrated.error();
  EXPECT_TRUE(migrated->has_master);
  // id 7 twice: the later one wins in place; 0 and a negative id get new ids.
  ASSERT_EQ(migrated->entries.size(), 3u);
  // The highest usable id is 7, so the logins with 0 and -3 get 8 and 9 in file order. The second
  // 7 replaces the first in its slot, which keeps three entries from four.
  EXPECT_EQ(migrated->entries[0].id, 7u);
  EXPECT_EQ(migrated->entries[0].password, "four");
  EXPECT_EQ(migrated->entries[0].title, "A2");
  EXPECT_EQ(migrated->entries[1].id, 8u);
  EXPECT_EQ(migrated->entries[2].id, 9u);
  EXPECT_EQ(migrated->entries[2].username, "cat");
  EXPECT_GT(migrated->entries[1].created, 1600000000u);  // updated 0: created is the migration time
  for (const auto& e : migrated->entries) EXPECT_EQ(e.last_used, 0u);

  EXPECT_FALSE(fs::exists(profile / "vault.json"));
  // The older file is renamed, not deleted, so its contents remain on disk after the migration.
  EXPECT_TRUE(fs::exists(profile / "vault.json.migrated"));
  // From now on the master file opens it, with the same entries.
  auto reopened = open_vault(profile, "master pw", protector);
  ASSERT_TRUE(reopened) << reopened.error();
  // The comparison covers whole entries, so the new ids and creation times must have been stored,
  // not just made up for the first result.
  EXPECT_EQ(reopened->entries, migrated->entries);
  EXPECT_EQ(reopened->key, migrated->key);
}

TEST_F(OpenVault, FailedMigrationLeavesTheOlderVaultToMigrateAgain) {
  testing::write_file(profile / "vault.json", legacy_file("master pw", kLogins));
  // The database cannot be written: a folder stands in its place.
  fs::create_directories(profile / "passwords.db");
  EXPECT_NE(error_of("master pw"), "ok");
  // The missing master file shows that the database is written first. In the other order this
  // failure would leave a master file with no entries behind it.
  EXPECT_FALSE(fs::exists(profile / "passwords.master"));
  EXPECT_TRUE(fs::exists(profile / "vault.json"));

  fs::remove_all(profile / "passwords.db");
  auto migrated = open_vault(profile, "master pw", protector);
  ASSERT_TRUE(migrated) << migrated.error();
  EXPECT_EQ(migrated->entries.size(), 3u);
}

TEST_F(OpenVault, DamagedOlderVaults) {
  // The order of the checks shows in the messages. The record without a version has empty fields
  // too, yet the version is reported. The one without m reads it as 0 and is refused for its range
  // before its one-byte salt matters. "!!" is no base64. The last one decrypts, and fails because
  // entries is an object instead of a list.
  const struct {
    std::string content;
    std::string error;
  } cases[] = {
      {legacy_file("master pw", kLogins) + " x", "это не файл сейфа LUMRA"},
      {legacy_file("master pw", kLogins, "2"), "старый сейф создан другой версией LUMRA"},
      {R"({"salt":"","nonce":"","cipher":"","m":8192,"t":1,"p":1})", "старый сейф создан другой версией LUMRA"},
      {R"({"version":1,"salt":"AA==","nonce":"AA==","cipher":"AA==","t":1,"p":1})", "неверные параметры хранилища"},
      {R"({"version":1,"salt":"AA==","nonce":"!!","cipher":"AA==","m":8192,"t":1,"p":1})", "повреждён старый сейф"},
      {legacy_file("master pw", R"({"entries":{}})"), "старый сейф повреждён"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same vault.json, which stays in place because a refused file is not
    // renamed.
    testing::write_file(profile / "vault.json", c.content);
    EXPECT_EQ(error_of("master pw"), c.error) << c.content;
    EXPECT_FALSE(fs::exists(profile / "passwords.master"));
  }
  // A payload without entries migrates to an empty vault and still renames the file.
  auto object = legacy_file("master pw", "{}");
  testing::write_file(profile / "vault.json", object);
  auto empty = open_vault(profile, "master pw", protector);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_TRUE(fs::exists(profile / "vault.json.migrated"));
}

}  // namespace
}  // namespace lumra::vault
