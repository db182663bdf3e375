#include "main/instance/instance_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_dir.hpp"

extern char** environ;

namespace lumra::instance {
namespace {

TEST(InstanceKeyTest, KeysNameTheDataFolderAndTheProfile) {
  const std::filesystem::path data = "/home/u/.local/share/Lumra";
  const std::string key = instance_key(data, "default", false);
  ASSERT_EQ(key.size(), std::string("v1.12345678.default").size());
  EXPECT_TRUE(key.starts_with("v1.")) << key;
  EXPECT_TRUE(key.ends_with(".default")) << key;
  // Stable, and the same folder written differently is the same place.
  EXPECT_EQ(instance_key(data, "default", false), key);
  EXPECT_EQ(instance_key("/home/u/.local/share/./Lumra", "default", false), key);
  // Another data folder holds another profile of the same name.
  EXPECT_NE(instance_key("/srv/other/Lumra", "default", false), key);
  EXPECT_NE(instance_key(data, "work", false), key);
}

TEST(InstanceKeyTest, ThePrivateTorSessionHasAKeyOfItsOwn) {
  const std::filesystem::path temp = "/tmp";
  EXPECT_TRUE(instance_key(temp, "guest", true).ends_with(".guest.tor"));
  EXPECT_NE(instance_key(temp, "guest", true), instance_key(temp, "guest", false));
  // No valid profile id can take the private Tor key.
  EXPECT_NE(instance_key(temp, "guest-tor", false), instance_key(temp, "guest", true));
  EXPECT_NE(instance_key(temp, "guest_tor", false), instance_key(temp, "guest", true));
}

TEST(InstanceLockTest, OnlyTheFirstClaimOfAKeyHoldsTheLock) {
  lumra::testing::TempDir dir;
  EXPECT_FALSE(instance_running(dir.path(), "v1.work"));
  {
    InstanceClaim first = claim_instance(dir.path(), "v1.work");
    ASSERT_EQ(first.role, InstanceRole::first);
    ASSERT_TRUE(first.lock) << first.error;
    EXPECT_EQ(first.lock->socket_path(), dir.path() / "v1.work.sock");
    EXPECT_TRUE(instance_running(dir.path(), "v1.work"));

    InstanceClaim second = claim_instance(dir.path(), "v1.work");
    EXPECT_EQ(second.role, InstanceRole::second);
    EXPECT_FALSE(second.lock);

    // Other profiles, and the private Tor session beside a plain guest, are
    // independent.
    EXPECT_EQ(claim_instance(dir.path(), "v1.home").role, InstanceRole::first);
    InstanceClaim guest = claim_instance(dir.path(), instance_key("/tmp", "guest", false));
    InstanceClaim tor = claim_instance(dir.path(), instance_key("/tmp", "guest", true));
    EXPECT_TRUE(guest.lock);
    EXPECT_TRUE(tor.lock);
  }
  // The lock ends with its holder.
  EXPECT_FALSE(instance_running(dir.path(), "v1.work"));
  EXPECT_TRUE(claim_instance(dir.path(), "v1.work").lock);
}

TEST(InstanceLockTest, KeysThatAreNoPlainFileNamesGetNoLock) {
  lumra::testing::TempDir dir;
  for (const char* key : {"", "../x", "a/b", ".hidden", "v1..x", "v1.a b"}) {
    InstanceClaim claim = claim_instance(dir.path(), key);
    EXPECT_EQ(claim.role, InstanceRole::first) << key;
    EXPECT_FALSE(claim.lock) << key;
    EXPECT_FALSE(claim.error.empty()) << key;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A program the browser starts (a file opener, its own clean-up copy) must
// not keep the profile locked after the browser has ended.
TEST(InstanceLockTest, AChildProgramDoesNotInheritTheLock) {
  lumra::testing::TempDir dir;
  std::optional<InstanceClaim> claim = claim_instance(dir.path(), "v1.child");
  ASSERT_TRUE(claim->lock);
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  claim.reset();
  EXPECT_FALSE(instance_running(dir.path(), "v1.child"));
  EXPECT_TRUE(claim_instance(dir.path(), "v1.child").lock);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace lumra::instance
