#include "main/instance/process_instance.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "main/instance/runtime_dir.hpp"
#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

TEST(ProcessInstanceTest, TheFirstClaimKeepsItsLockForTheProcess) {
  lumra::testing::TempDir runtime;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  const std::filesystem::path dir = runtime.path() / "lumra";

  const std::filesystem::path data = runtime.path() / "data" / "Lumra";
  const std::filesystem::path socket = dir / (instance_key(data, "work", false) + ".sock");

  EXPECT_FALSE(profile_instance_running(data, "work"));
  const ProcessClaim first = claim_process_instance(data, "work", false);
  ASSERT_TRUE(first.first_instance);
  EXPECT_TRUE(first.error.empty()) << first.error;
  ASSERT_NE(process_instance_lock(), nullptr);
  EXPECT_EQ(process_instance_lock()->socket_path(), socket);
  EXPECT_TRUE(profile_instance_running(data, "work"));
  EXPECT_FALSE(profile_instance_running(data, "home"));
  EXPECT_FALSE(profile_instance_running(runtime.path() / "other" / "Lumra", "work"));

  const ProcessClaim second = claim_process_instance(data, "work", false);
  EXPECT_FALSE(second.first_instance);
  EXPECT_EQ(second.socket, socket);
  // The same profile name in another data folder is another profile.
  EXPECT_TRUE(claim_process_instance(runtime.path() / "other" / "Lumra", "work", false).first_instance);
}

TEST(ProcessInstanceTest, GuestSessionsSeeEachOther) {
  lumra::testing::TempDir runtime;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  const std::filesystem::path temp = runtime.path() / "tmp";
  EXPECT_FALSE(other_guest_session_running(temp, false));
  EXPECT_FALSE(profile_instance_running(temp, "guest"));
  ASSERT_TRUE(ensure_runtime_dir(runtime_dir_sources_from_env()));
  InstanceClaim tor = claim_instance(runtime.path() / "lumra", instance_key(temp, "guest", true));
  ASSERT_TRUE(tor.lock);
  EXPECT_TRUE(other_guest_session_running(temp, false));
  EXPECT_FALSE(other_guest_session_running(temp, true));
  EXPECT_FALSE(other_guest_session_running(runtime.path() / "tmp2", false));
  EXPECT_TRUE(profile_instance_running(temp, "guest"));
}

}  // namespace
}  // namespace lumra::instance
