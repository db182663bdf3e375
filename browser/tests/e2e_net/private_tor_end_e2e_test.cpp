// The private Tor window with the installed tor, ended while Tor is still
// connecting: closed by its own button, or killed outright. Neither leaves
// a tor running. Tor's only way out is a proxy port on this machine that
// refuses, so it keeps connecting and sends nothing off the machine.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/live_processes.hpp"
#include "support/refused_port.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PrivateTorEndE2e : public UiSession {
 protected:
  void SetUp() override {
    UiSession::SetUp();
    if (IsSkipped()) return;
    if (::access("/usr/bin/tor", X_OK) != 0) GTEST_SKIP() << "tor is not installed";
    start_env["TMPDIR"] = temp_.path().string();
    start_env["LUMRA_TOR"] = "/usr/bin/tor";
    start_env["LUMRA_TOR_HTTPS_PROXY"] = proxy_.address();
    start_env["LUMRA_TOR_BOOTSTRAP_SECS"] = "3600";  // still connecting whenever the test ends it
  }
  void TearDown() override {
    EXPECT_EQ(testing::end_leftovers(temp_.path()), std::vector<pid_t>{}) << "a tor of this test is left running";
    UiSession::TearDown();
  }

  // The window while Tor connects: the panel's route is busy, and the tor
  // it started runs with its configuration in the session's folder.
  pid_t connecting_tor(testing::LumraProcess& p) {
    EXPECT_TRUE(eventually(p, [](const json& s) { return s["view_model"]["vpnBusy"] == true; }));
    std::vector<pid_t> tors;
    for (int i = 0; i < 1200 && tors.empty(); ++i) {
      tors = testing::processes_naming(temp_.path());
      if (tors.empty()) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(tors.size(), 1u);
    const json vm = state(p)["view_model"];
    EXPECT_EQ(vm["vpnBusy"], true) << "Tor connected, or gave up: " << vm["vpnError"];
    return tors.empty() ? -1 : tors.front();
  }

  [[nodiscard]] std::vector<std::string> guest_folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_.path()))
      if (entry.path().filename().string().starts_with("lumra-guest-")) names.push_back(entry.path().filename());
    return names;
  }

  testing::TempDir temp_;
  testing::RefusedPort proxy_;
};

TEST_F(PrivateTorEndE2e, TheWindowClosedWhileTorConnectsLeavesNoTorAndNoFolder) {
  auto p = start({"--private-tor"});
  const pid_t tor = connecting_tor(*p);
  ASSERT_GT(tor, 0);
  ASSERT_EQ(guest_folders().size(), 1u);

  ASSERT_TRUE(press(*p, "button.winbtn.close"));
  EXPECT_EQ(p->wait_exit(60s), 0);
  EXPECT_FALSE(testing::process_alive(tor));
  EXPECT_EQ(testing::processes_naming(temp_.path()), std::vector<pid_t>{});
  EXPECT_EQ(guest_folders(), std::vector<std::string>{}) << "the session's folder went with it";
}

TEST_F(PrivateTorEndE2e, TheWindowKilledOutrightTakesTorAlongWithinSeconds) {
  auto p = start({"--private-tor"});
  const pid_t tor = connecting_tor(*p);
  ASSERT_GT(tor, 0);

  ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
  ASSERT_TRUE(p->wait_exit(60s));
  // The kernel ends it with the program: no poll of Tor's own to wait for.
  for (int i = 0; i < 100 && testing::process_alive(tor); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(testing::process_alive(tor)) << "tor outlived the killed program";
}

}  // namespace
}  // namespace lumra::e2e
