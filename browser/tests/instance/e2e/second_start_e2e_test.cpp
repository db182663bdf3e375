// A second start of a profile whose program runs: the real program twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/live_processes.hpp"
#include "support/lumra_process.hpp"
#include "support/refused_port.hpp"
#include "support/temp_dir.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const char* const kIsolated[] = {"LUMRA_DATA_DIR", "LUMRA_PRIVATE_TOR", "LUMRA_STARTUP_TRACE", "LUMRA_PERF_TRACE",
                                 "XDG_DATA_HOME", "TMPDIR", "XDG_RUNTIME_DIR", "LUMRA_CDP_PORT", "FENIK_CDP_PORT"};

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run under xvfb-run";
  }
  void TearDown() override {
    EXPECT_EQ(testing::end_leftovers(temp.path()), std::vector<pid_t>{}) << "a Tor of this test is left running";
  }

  testing::ProcessOptions options(std::vector<std::string> args, bool driver) const {
    testing::ProcessOptions o;
    o.binary = LUMRA_BINARY;
    o.args = std::move(args);
    if (driver) o.args.insert(o.args.end(), {"--update-feed", "http://127.0.0.1:9/releases/latest"});
    o.env = {{"LUMRA_DATA_DIR", base.path().string()},
             {"TMPDIR", temp.path().string()},
             {"XDG_RUNTIME_DIR", runtime.path().string()},
             // A private Tor session's tor connects only to a port here that refuses.
             {"LUMRA_TOR_HTTPS_PROXY", tor_proxy.address()}};
    o.unset.assign(std::begin(kIsolated), std::end(kIsolated));
    o.driver = driver;
    return o;
  }

  std::unique_ptr<testing::LumraProcess> start_first(std::vector<std::string> args = {}) {
    auto p = std::make_unique<testing::LumraProcess>(options(std::move(args), true));
    EXPECT_TRUE(p->wait_driver(60s)) << "the test driver did not answer";
    wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
    return p;
  }

  static json ask(testing::LumraProcess& p, const json& request) {
    auto line = p.request(request.dump());
    EXPECT_TRUE(line.has_value()) << request.dump();
    return line ? json::parse(*line) : json::object();
  }

  static json wait_state(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
    json state;
    for (int i = 0; i < 600; ++i) {
      state = ask(p, {{"op", "state"}})["state"];
      if (holds(state)) return state;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "state never held: " << state.dump();
    return state;
  }

  static bool has_tab(const json& state, const std::string& url) {
    for (const auto& tab : state["tabs"]) {
      if (tab["url"] == url) return true;
    }
    return false;
  }

  std::string log() const { return testing::read_file(base.path() / "Lumra" / "logs" / "lumra.log"); }

  testing::TempDir base;
  testing::TempDir temp;
  testing::TempDir runtime;
  testing::RefusedPort tor_proxy;
};

TEST_F(SecondStart, HandsItsAddressToTheRunningWindowAndEnds) {
  auto first = start_first();
  EXPECT_EQ(testing::run_to_end(options({"  http://127.0.0.1:9/handed  "}, false)), 0);
  wait_state(*first, [](const json& s) { return has_tab(s, "http://127.0.0.1:9/handed"); });
  EXPECT_NE(log().find("WARN  второй экземпляр профиля default: ссылка передана=true, показано открытое окно, выход"),
            std::string::npos)
      << log();

  // Without an address the window is only shown.
  EXPECT_EQ(testing::run_to_end(options({}, false)), 0);
  EXPECT_NE(log().find("ссылка передана=false, показано открытое окно, выход"), std::string::npos);

  // Two tabs: closing the window would ask first, so quit as the UI does.
  ask(*first, {{"op", "script"},
               {"target", "ui"},
               {"source", "window.ipc.postMessage(JSON.stringify({cmd: 'quit'})), true"}});
  EXPECT_EQ(first->wait_exit(30s), 0);
}

// "Open with" from the desktop: a local page given by path to the first
// start, and as a file address (what the desktop's %U hands over) or a path
// to the running program by a second start.
TEST_F(SecondStart, LocalFilesGivenOnTheCommandLineOpenInTabs) {
  testing::TempDir pages;
  const fs::path first_page = pages.path() / "Моя страница.html";
  const fs::path second_page = pages.path() / "second #2.html";
  testing::write_file(first_page, "<title>Первая страница</title><p>one</p>");
  testing::write_file(second_page, "<title>Вторая страница</title><p>two</p>");
  const std::string first_url =
      "file://" + pages.path().string() + "/%D0%9C%D0%BE%D1%8F%20%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0.html";
  const std::string second_url = "file://" + pages.path().string() + "/second%20%232.html";

  auto first = start_first({first_page.string()});
  wait_state(*first, [&](const json& s) {
    for (const auto& tab : s["tabs"])
      if (tab["url"] == first_url && tab.value("title", "") == "Первая страница") return true;
    return false;
  });

  // A second start with several files (a file manager opening a selection)
  // hands every one of them over.
  const fs::path third_page = pages.path() / "third.html";
  testing::write_file(third_page, "<title>Третья страница</title><p>three</p>");
  const std::string third_url = "file://" + third_page.string();
  EXPECT_EQ(testing::run_to_end(options({second_url, third_page.string()}, false)), 0);
  wait_state(*first, [&](const json& s) {
    bool second = false, third = false;
    for (const auto& tab : s["tabs"]) {
      second = second || (tab["url"] == second_url && tab.value("title", "") == "Вторая страница");
      third = third || (tab["url"] == third_url && tab.value("title", "") == "Третья страница");
    }
    return second && third;
  });
  ask(*first, {{"op", "script"},
               {"target", "ui"},
               {"source", "window.ipc.postMessage(JSON.stringify({cmd: 'quit'})), true"}});
  EXPECT_EQ(first->wait_exit(30s), 0);
}

// A plain guest start must never reach a private Tor session: the address
// would open there without Tor.
TEST_F(SecondStart, APlainGuestStartDoesNotReachThePrivateTorSession) {
  auto tor = start_first({"--private-tor"});
  const std::size_t tabs_before = ask(*tor, {{"op", "state"}})["state"]["tabs"].size();
  // The guest start is a first instance of its own; its driver closes it.
  EXPECT_EQ(testing::run_to_end(options({"--guest", "http://127.0.0.1:9/guest"}, true)), 0);
  const json state = ask(*tor, {{"op", "state"}})["state"];
  EXPECT_FALSE(has_tab(state, "http://127.0.0.1:9/guest"));
  EXPECT_EQ(state["tabs"].size(), tabs_before);
  EXPECT_EQ(ask(*tor, {{"op", "close"}})["ok"], true);
  EXPECT_EQ(tor->wait_exit(30s), 0);
}

}  // namespace
}  // namespace lumra::e2e
