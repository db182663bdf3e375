#include "main/instance/process_instance.hpp"

#include <gtest/gtest.h>

#include "instance/process_runtime.hpp"
#include "main/instance/runtime_dir.hpp"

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

}  // namespace
}  // namespace lumra::instance
