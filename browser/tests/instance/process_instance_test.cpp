#include "main/instance/process_instance.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "instance/process_runtime.hpp"
#include "main/instance/runtime_dir.hpp"
#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

TEST(ProcessInstanceTest, GuestSessionsSeeEachOther) {
  const std::filesystem::path runtime = testing::process_runtime_dir();
  const std::filesystem::path temp = runtime / "tmp";
  EXPECT_FALSE(other_guest_session_running(temp, false));
  EXPECT_FALSE(profile_instance_running(temp, "guest"));
  ASSERT_TRUE(ensure_runtime_dir(runtime_dir_sources_from_env()));
  InstanceClaim tor = claim_instance(runtime / "lumra", instance_key(temp, "guest", true));
  ASSERT_TRUE(tor.lock);
  EXPECT_TRUE(other_guest_session_running(temp, false));
  EXPECT_FALSE(other_guest_session_running(temp, true));
  EXPECT_FALSE(other_guest_session_running(runtime / "tmp2", false));
  EXPECT_TRUE(profile_instance_running(temp, "guest"));
}

// A start whose runtime folder is another (no XDG_RUNTIME_DIR, another
// login's) must still find the instance that runs the profile: two
// processes writing one profile's files lose the user's tabs.
TEST(ProcessInstanceTest, AStartFromAnotherRuntimeFolderFindsTheRunningProfile) {
  const std::filesystem::path runtime = testing::process_runtime_dir();
  lumra::testing::TempDir home;
  const ProcessClaim first = claim_process_instance(home.path(), "work", false);
  ASSERT_TRUE(first.first_instance);
  ASSERT_TRUE(process_instance_lock());
  EXPECT_TRUE(first.error.empty()) << first.error;

  lumra::testing::TempDir other_runtime;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", other_runtime.path().c_str(), 1), 0);
  const ProcessClaim second = claim_process_instance(home.path(), "work", false);
  EXPECT_FALSE(second.first_instance);
  // The hand-over goes to the socket the running instance made.
  EXPECT_EQ(second.socket, first.socket);
  EXPECT_TRUE(profile_instance_running(home.path(), "work"));
  EXPECT_FALSE(profile_instance_running(home.path(), "other"));
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);
}

}  // namespace
}  // namespace lumra::instance
