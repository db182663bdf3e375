/*
 * Exercises the per-user protector against real key files in a temporary folder and against
 * missing, dead or bare session buses. Each test protects a short text, then checks which key
 * store the resulting blob names and under which conditions the blob opens again. The keyring is
 * switched off where the key file itself is under test, and switched on where the fallback to that
 * file is. The last test covers the in-memory double that other suites use in its place.
 */
#include "platform/secrets/user_secret_protector.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/secrets/fake_secret_protector.hpp"
#include "platform/secrets/keyring_store.hpp"
#include "platform/secrets/secret_envelope.hpp"
#include "platform/secrets/wrapping_key_file.hpp"
#include "platform_secrets/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::secrets {
namespace {

using test::PrivateBus;
using test::ScopedEnv;

namespace fs = std::filesystem;
using testing::TempDir;

// Borrows the text without copying it, so the text must outlive the span. The callers here pass
// string literals, which live for the whole program.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const base::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(UserSecretProtector, KeyFileRoundTripAndRefusals) {
  TempDir temp;
  // With the keyring off, the outcome does not depend on whether the machine running the test has
  // a session bus.
  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = false});
  const auto blob = protector.protect(bytes_of("data key"), bytes_of("entropy"));
  ASSERT_TRUE(blob) << blob.error();
  // The store is read back from the blob alone, so a blob carries the information about which kind
  // of key wrapped it.
  EXPECT_EQ(envelope_store(*blob), KeyStore::key_file);

  const auto opened = protector.unprotect(*blob, bytes_of("entropy"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(text_of(*opened), "data key");

  // Differs from the right entropy in the case of its last letter only: a near match must fail
  // like any other.
  EXPECT_FALSE(protector.unprotect(*blob, bytes_of("entropY")));
  auto tampered = *blob;
  // XOR with 0x80 flips one bit, so the byte is sure to change whatever it held, and the middle
  // index is in range for any blob that is not empty.
  tampered[tampered.size() / 2] ^= 0x80;
  EXPECT_FALSE(protector.unprotect(tampered, bytes_of("entropy")));
}

TEST(UserSecretProtector, LostKeyFileIsReportedAndNeverReplaced) {
  TempDir temp;
  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = false});
  const auto blob = protector.protect(bytes_of("data key"), bytes_of("entropy"));
  ASSERT_TRUE(blob) << blob.error();
  // Only the file goes at first and its folder stays. The second half of the test removes the
  // folder as well.
  fs::remove(temp / "keys" / kWrappingKeyFileName);

  const auto opened = protector.unprotect(*blob, bytes_of("entropy"));
  ASSERT_FALSE(opened);
  // The exact text matters: a lost key must be told apart from a blob that fails to open for
  // another reason.
  EXPECT_EQ(opened.error(), kMissingKeyText);
  // No fresh key took the lost one's place.
  EXPECT_FALSE(fs::exists(temp / "keys" / kWrappingKeyFileName));

  // Opening must not recreate the folder either. A new key could not open the old blob and would
  // only hide the loss.
  fs::remove_all(temp / "keys");
  EXPECT_EQ(protector.unprotect(*blob, bytes_of("entropy")).error(), kMissingKeyText);
  EXPECT_FALSE(fs::exists(temp / "keys"));
}

TEST(UserSecretProtector, AnotherUsersKeyDoesNotOpenTheBlob) {
  TempDir temp;
  // Two key folders stand for two users, since the folder is the only thing in which these
  // protectors differ.
  UserSecretProtector mine({.key_dir = temp / "me", .use_keyring = false});
  UserSecretProtector theirs({.key_dir = temp / "them", .use_keyring = false});
  const auto blob = mine.protect(bytes_of("data key"), bytes_of("entropy"));
  ASSERT_TRUE(blob);
  EXPECT_FALSE(theirs.unprotect(*blob, bytes_of("entropy")));
  // A blob of the test double is not taken for ours either.
  FakeSecretProtector fake;
  const auto fake_blob = fake.protect(bytes_of("data key"), bytes_of("entropy"));
  ASSERT_TRUE(fake_blob);
  EXPECT_FALSE(mine.unprotect(*fake_blob, bytes_of("entropy")));
}

TEST(UserSecretProtector, NoSessionBusFallsBackToKeyFile) {
  // Both variables have to go: without an explicit address, D-Bus clients look for a socket in the
  // runtime folder.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_FALSE(keyring_reachable());
  TempDir temp;
  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = true});
  // Empty entropy is accepted when protecting.
  const auto blob = protector.protect(bytes_of("k"), {});
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(envelope_store(*blob), KeyStore::key_file);
  EXPECT_TRUE(fs::exists(temp / "keys" / kWrappingKeyFileName));
}

TEST(UserSecretProtector, DeadBusAddressFallsBackToKeyFile) {
  TempDir temp;
  // The address is well formed but nothing listens there, so this covers a failed connection
  // rather than an absent setting.
  const std::string address = "unix:path=" + (temp / "no-such-bus").string();
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
  EXPECT_FALSE(keyring_reachable());
  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = true});
  const auto blob = protector.protect(bytes_of("k"), {});
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(envelope_store(*blob), KeyStore::key_file);
}

TEST(UserSecretProtector, BusWithoutSecretServiceFallsBackToKeyFile) {
  // Declared before the ScopedEnv, so it is destroyed after it: the variable stops naming this bus
  // before the bus goes away.
  PrivateBus daemon;
  if (daemon.address().empty()) GTEST_SKIP() << "dbus-daemon not available";
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
  // Here the connection itself works, so a reachable bus alone must not count as a reachable
  // keyring.
  EXPECT_FALSE(keyring_reachable());
  TempDir temp;
  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = true});
  const auto blob = protector.protect(bytes_of("k"), bytes_of("e"));
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(envelope_store(*blob), KeyStore::key_file);
  EXPECT_TRUE(protector.unprotect(*blob, bytes_of("e")));
}

TEST(FakeSecretProtector, RoundTripAndFailureSwitches) {
  FakeSecretProtector fake;
  auto blob = fake.protect(bytes_of("x"), bytes_of("e"));
  ASSERT_TRUE(blob);
  EXPECT_EQ(text_of(*fake.unprotect(*blob, bytes_of("e"))), "x");
  // A second instance refuses the blob, so a test must open a blob with the same fake that made
  // it.
  EXPECT_FALSE(FakeSecretProtector().unprotect(*blob, bytes_of("e")));
  fake.fail_unprotect = true;
  EXPECT_FALSE(fake.unprotect(*blob, bytes_of("e")));
  fake.fail_protect = true;
  EXPECT_FALSE(fake.protect(bytes_of("x"), {}));
  // Calls that were told to fail count too: one good and one failed protect make 2, and so do the
  // two unprotect calls on this instance. The call on the temporary fake above is not among them.
  EXPECT_EQ(fake.protect_calls, 2);
  EXPECT_EQ(fake.unprotect_calls, 2);
}

}  // namespace
}  // namespace lumra::platform::secrets
