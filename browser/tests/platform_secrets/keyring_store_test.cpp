#include "platform/secrets/keyring_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/secrets/secret_envelope.hpp"
#include "platform/secrets/user_secret_protector.hpp"
#include "platform_secrets/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::secrets {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::PrivateBus;
using test::ScopedEnv;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool wait_until_reachable() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (keyring_reachable()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The desktop path end to end, where a Secret Service implementation is
// installed: a private bus, an unlocked keyring daemon on it, and the
// protector keeping its wrapping key there instead of in a file.
TEST(KeyringStore, RealSecretServiceKeepsTheWrappingKey) {
  if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0) GTEST_SKIP() << "no Secret Service implementation";
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon not available";
  testing::TempDir temp;
  fs::create_directories(temp / "run");
  ::chmod((temp / "run").c_str(), 0700);
  fs::create_directories(temp / "home");
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

  ChildProcess keyring({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                       {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + (temp / "run").string(),
                        "HOME=" + (temp / "home").string(), "XDG_DATA_HOME=" + (temp / "home" / "data").string()},
                       "test-keyring-password");
  ASSERT_TRUE(keyring.started());
  ASSERT_TRUE(wait_until_reachable());

  UserSecretProtector protector({.key_dir = temp / "keys", .use_keyring = true});
  const auto blob = protector.protect(bytes_of("data key"), bytes_of("entropy"));
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(envelope_store(*blob), KeyStore::keyring);
  EXPECT_FALSE(fs::exists(temp / "keys"));

  UserSecretProtector later({.key_dir = temp / "keys", .use_keyring = true});
  const auto opened = later.unprotect(*blob, bytes_of("entropy"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened->data()), opened->size()), "data key");
  EXPECT_FALSE(later.unprotect(*blob, bytes_of("other")));

  // The same key is found again rather than replaced.
  const auto first = keyring_load_key();
  const auto second = keyring_load_or_create_key();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);

  // A blob made with the keyring does not fall back to the key file.
  UserSecretProtector file_only({.key_dir = temp / "keys", .use_keyring = false});
  EXPECT_FALSE(file_only.unprotect(*blob, bytes_of("entropy")));
  keyring_release();
}

}  // namespace
}  // namespace lumra::platform::secrets
