// Twenty kills at random moments while tabs open, a setting changes and a
// workspace is made and switched to; after each, the next start must hold
// everything but the one change in flight, checked file by file: the store
// and the session read and hold every change made before the kill, nothing
// is set aside as damaged, and the recovery panel brings the tabs back.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KillWalk : public UiSession {
 protected:
  json read_json(const fs::path& path) {
    if (!fs::exists(path)) return json();
    return json::parse(testing::read_file(path), nullptr, false);
  }
  std::vector<std::string> session_urls(const json& s) {
    std::vector<std::string> out;
    for (const json& tab : s["tabs"]) out.push_back(tab["url"].get<std::string>());
    return out;
  }
  // Files a load set aside as damaged: a kill never leaves one, since
  // every file is replaced whole. (The running program's own writes make
  // short-lived temporary files, so those are not counted here.)
  std::vector<std::string> damaged() {
    std::vector<std::string> out;
    for (const fs::path& folder : {data(), data() / "userscripts"}) {
      if (!fs::exists(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".broken") != std::string::npos) out.push_back(name);
      }
    }
    return out;
  }
};

TEST_F(KillWalk, TwentyKillsLoseNothingButTheChangeInFlight) {
  LocalSite site;
  for (int i = 0; i < 20; ++i) site.page("p" + std::to_string(i), "Страница " + std::to_string(i), "<h1>" + std::to_string(i) + "</h1>");
  std::mt19937 random(45);
  std::set<std::string> tabs;            // every tab whose opening was seen saved
  std::uint32_t freeze = 5;              // the setting as last seen saved
  std::set<std::string> spaces;          // workspaces seen saved
  std::optional<std::string> tab_in_flight;
  std::optional<std::uint32_t> freeze_in_flight;
  std::optional<std::string> space_in_flight;

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto p = start();
    // Answer the recovery question the way a user does; the panel shows
    // after every kill but the first start's.
    if (round > 0) {
      ASSERT_TRUE(wait_ui(*p, shown(testid("recovered"))));
      ASSERT_TRUE(press(*p, testid("recover-restore")));
      ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] != "recovered"; }));
    }
    // Only this start's own saves may be in flight now; wait for the answer's.
    json session;
    for (int i = 0; i < 400; ++i) {
      session = read_json(data() / "session.json");
      if (session.is_object() && session.contains("tabs")) {
        const auto urls = session_urls(session);
        if (std::all_of(tabs.begin(), tabs.end(), [&](const std::string& u) {
              return std::find(urls.begin(), urls.end(), u) != urls.end();
            }))
          break;
      }
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(session.is_object()) << "session.json does not read";
    const auto urls = session_urls(session);
    for (const std::string& u : tabs) EXPECT_NE(std::find(urls.begin(), urls.end(), u), urls.end()) << u;
    if (tab_in_flight && std::find(urls.begin(), urls.end(), *tab_in_flight) != urls.end()) tabs.insert(*tab_in_flight);

    const json store = read_json(data() / "store.json");
    ASSERT_TRUE(store.is_object() && store["settings"].is_object()) << "store.json does not read";
    const auto saved_freeze = store["settings"]["freeze_minutes"].get<std::uint32_t>();
    EXPECT_TRUE(saved_freeze == freeze || (freeze_in_flight && saved_freeze == *freeze_in_flight)) << saved_freeze;
    freeze = saved_freeze;
    std::set<std::string> saved_spaces;
    for (const json& w : store["workspaces"]) saved_spaces.insert(w["name"].get<std::string>());
    for (const std::string& name : spaces) EXPECT_TRUE(saved_spaces.contains(name)) << name;
    if (space_in_flight && saved_spaces.contains(*space_in_flight)) spaces.insert(*space_in_flight);
    EXPECT_EQ(damaged(), std::vector<std::string>{});
    EXPECT_EQ(state(*p)["view_model"]["freezeSetting"], freeze);

    tab_in_flight.reset();
    freeze_in_flight.reset();
    space_in_flight.reset();
    // One change, then the kill at a random moment while it is made.
    switch (round % 3) {
      case 0:
        tab_in_flight = site.url("p" + std::to_string(round));
        command(*p, {{"cmd", "newTab"}, {"url", *tab_in_flight}});
        break;
      case 1:
        freeze_in_flight = freeze + 1;
        command(*p, {{"cmd", "set"}, {"key", "freezeMinutes"}, {"value", *freeze_in_flight}});
        break;
      default:
        space_in_flight = "Пространство " + std::to_string(round);
        command(*p, {{"cmd", "spaceNew"}, {"name", *space_in_flight}});
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
    ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
    EXPECT_EQ(p->wait_exit(30s), 128 + SIGKILL);
  }
}

}  // namespace
}  // namespace lumra::e2e
