#include "main/instance/process_handoff.hpp"

#include <gtest/gtest.h>

#include "instance/process_runtime.hpp"
#include "main/command_line.hpp"
#include "main/instance/process_instance.hpp"
#include "main/instance/second_instance.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"

namespace lumra::instance {
namespace {

using namespace std::chrono_literals;

// The process-wide claim and listener exist once per process, so one test
// takes them through their whole life in order.
TEST(ProcessHandoffTest, TheProcessClaimsItsProfileAndAnswersSecondStarts) {
  const std::filesystem::path runtime = testing::process_runtime_dir();
  const std::filesystem::path data = runtime / "data-a" / "Lumra";
  const std::filesystem::path socket = runtime / "lumra" / (instance_key(data, "work", false) + ".sock");
  ASSERT_EQ(process_instance_lock(), nullptr);

  // The claim: first instance, lock kept; a second claim finds it taken;
  // the same profile name in another data folder is another profile.
  EXPECT_FALSE(profile_instance_running(data, "work"));
  const ProcessClaim first = claim_process_instance(data, "work", false);
  ASSERT_TRUE(first.first_instance);
  EXPECT_TRUE(first.error.empty()) << first.error;
  const InstanceLock* lock = process_instance_lock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->socket_path(), socket);
  EXPECT_TRUE(profile_instance_running(data, "work"));
  EXPECT_FALSE(profile_instance_running(data, "home"));
  EXPECT_FALSE(profile_instance_running(runtime / "data-b" / "Lumra", "work"));
  const ProcessClaim second = claim_process_instance(data, "work", false);
  EXPECT_FALSE(second.first_instance);
  EXPECT_EQ(second.socket, socket);

  // The listener answers from the moment it starts; the address is taken
  // only while the start-up has bound a window.
  ASSERT_TRUE(start_process_handoff(&entry::accept_cli_url, {}));
  ASSERT_TRUE(start_process_handoff(&entry::accept_cli_url, {}));  // a second call does nothing
  EXPECT_EQ(send_handoff(socket, "https://early.example/"), HandoffReply{});

  platform::fake::FakeLoop loop;
  platform::fake::FakeWindow window(loop, {});
  auto events = std::make_shared<app::EventQueue>([] {});
  bind_handoff_target(app::EventProxy(events), loop.proxy(), &window);
  EXPECT_EQ(send_handoff(socket, "https://example.org/"), (HandoffReply{true, true}));
  ASSERT_TRUE(loop.run_until([&] { return !window.calls().empty(); }, 30s));
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"present"}));
  auto event = events->take();
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<app::OpenUrl>(*event).url, "https://example.org/");

  unbind_handoff_window();
  EXPECT_EQ(send_handoff(socket, "https://late.example/"), HandoffReply{});
  EXPECT_FALSE(events->take());
}

}  // namespace
}  // namespace lumra::instance
