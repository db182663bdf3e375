/*
 * Follows an address from a second start into the running program. send_handoff talks to the
 * socket of the claimed profile, and the listener's handlers queue an OpenUrl event and leave
 * presenting the window to the main loop. The window slot decides whether the handoff is taken at
 * all.
 */
#include "main/instance/handoff_bridge.hpp"

#include <gtest/gtest.h>

#include "main/command_line.hpp"
#include "main/instance/second_instance.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"
#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

using namespace std::chrono_literals;

// Members are destroyed in reverse order, so the listener goes before the claim, slot, queue and
// loop it was started with.
class HandoffBridgeTest : public ::testing::Test {
 protected:
  lumra::testing::TempDir dir;
  platform::fake::FakeLoop loop;
  std::shared_ptr<app::EventQueue> events = std::make_shared<app::EventQueue>([] {});
  std::shared_ptr<MainWindowSlot> slot = std::make_shared<MainWindowSlot>();
  InstanceClaim claim = claim_instance(dir.path(), "v1.work");
  std::unique_ptr<HandoffListener> listener;

  void SetUp() override {
    ASSERT_TRUE(claim.lock);
    auto started = HandoffListener::start(*claim.lock, &entry::accept_cli_url,
                                          handoff_handlers(app::EventProxy(events), loop.proxy(), slot),
                                          default_listener_options({}));
    ASSERT_TRUE(started);
    listener = std::move(*started);
  }
};

TEST_F(HandoffBridgeTest, TheAddressBecomesOpenUrlAndTheWindowIsPresentedOnTheMainThread) {
  platform::fake::FakeWindow window(loop, {});
  slot->set(&window);
  EXPECT_EQ(send_handoff(claim.lock->socket_path(), "https://example.org/"), (HandoffReply{true, true}));
  // Nothing touched the window from the listener thread...
  EXPECT_TRUE(window.calls().empty());
  // ...the main thread presents it.
  ASSERT_TRUE(loop.run_until([&] { return !window.calls().empty(); }, 30s));
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"present"}));
  auto event = events->take();
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<app::OpenUrl>(*event).url, "https://example.org/");
}

// The slot is left empty, so the sender gets a default reply and no event is queued.
TEST_F(HandoffBridgeTest, WithoutAWindowNothingIsOpened) {
  EXPECT_EQ(send_handoff(claim.lock->socket_path(), "https://example.org/"), HandoffReply{});
  EXPECT_FALSE(events->take());
}

}  // namespace
}  // namespace lumra::instance
