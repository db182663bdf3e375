#include "main/instance/process_instance.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

TEST(ProcessInstanceTest, TheFirstClaimKeepsItsLockForTheProcess) {
  lumra::testing::TempDir runtime;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  const std::filesystem::path dir = runtime.path() / "lumra";

  EXPECT_FALSE(profile_instance_running("work"));
  const ProcessClaim first = claim_process_instance("work", false);
  ASSERT_TRUE(first.first_instance);
  EXPECT_TRUE(first.error.empty()) << first.error;
  ASSERT_NE(process_instance_lock(), nullptr);
  EXPECT_EQ(process_instance_lock()->socket_path(), dir / "v1.work.sock");
  EXPECT_TRUE(profile_instance_running("work"));
  EXPECT_FALSE(profile_instance_running("home"));

  const ProcessClaim second = claim_process_instance("work", false);
  EXPECT_FALSE(second.first_instance);
  EXPECT_EQ(second.socket, dir / "v1.work.sock");
}

TEST(ProcessInstanceTest, GuestSessionsSeeEachOther) {
  lumra::testing::TempDir runtime;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  EXPECT_FALSE(other_guest_session_running(false));
  EXPECT_FALSE(profile_instance_running("guest"));
  InstanceClaim tor = claim_instance(runtime.path() / "lumra", instance_key("guest", true));
  ASSERT_TRUE(tor.lock);
  EXPECT_TRUE(other_guest_session_running(false));
  EXPECT_FALSE(other_guest_session_running(true));
  EXPECT_TRUE(profile_instance_running("guest"));
}

}  // namespace
}  // namespace lumra::instance
