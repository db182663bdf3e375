// Crash recovery as a person meets it: the program is killed with its tabs
// open, killed again while the recovery panel waits for an answer, and the
// third start still offers every tab; the panel's button brings them back.
// Meanwhile the run's own tabs are saved as usual.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class Recovery : public UiSession {
 protected:
  // The addresses in a session file of the default profile (none when the
  // file is missing or unreadable).
  std::vector<std::string> saved(const char* name) {
    std::vector<std::string> out;
    const auto path = data() / name;
    if (!std::filesystem::exists(path)) return out;
    const json file = json::parse(testing::read_file(path), nullptr, false);
    if (file.is_discarded() || !file.contains("tabs")) return out;
    for (const json& tab : file["tabs"]) out.push_back(tab.value("url", ""));
    return out;
  }
  bool wait_saved(const std::vector<std::string>& want) {
    for (int i = 0; i < 600; ++i) {
      if (saved("session.json") == want) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "session.json never held the tabs";
    return false;
  }
  static void kill_hard(testing::LumraProcess& p) {
    ASSERT_EQ(::kill(p.pid(), SIGKILL), 0);
    EXPECT_EQ(p.wait_exit(30s), 128 + SIGKILL);
  }
  std::string panel_text(testing::LumraProcess& p) {
    EXPECT_TRUE(wait_ui(p, shown(testid("recovered"))));
    return ui(p, "document.querySelector('[data-testid=recovered] .recover-text').textContent").get<std::string>();
  }
};

TEST_F(Recovery, TwoKillsBeforeAnAnswerStillOfferEveryTabAndTheButtonRestoresThem) {
  LocalSite site;
  site.page("one", "Первая", "<h1>1</h1>");
  site.page("two", "Вторая", "<h1>2</h1>");
  site.page("three", "Третья", "<h1>3</h1>");
  const std::vector<std::string> tabs = {site.url("one"), site.url("two"), site.url("three")};
  {
    auto p = start();
    open_typed(*p, site.typed("one"), "Первая");
    for (const char* name : {"two", "three"}) {
      const std::size_t before = state(*p)["tabs"].size();
      press(*p, testid("new-tab"));
      ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["tabs"].size() == before + 1; }));
      open_typed(*p, site.typed(name), name == std::string("two") ? "Вторая" : "Третья");
    }
    ASSERT_TRUE(wait_saved(tabs));
    kill_hard(*p);
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto p = start();
    EXPECT_EQ(panel_text(*p), "Прошлый запуск завершился аварийно. Можно восстановить 3 вкладки.");
    // The kept tabs wait in their own file; the recovery start's new-tab
    // page is this run's session.
    EXPECT_EQ(saved("recovery.json"), tabs);
    if (round == 0) {
      kill_hard(*p);
      continue;
    }
    press(*p, testid("recover-restore"));
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      if (s["tabs"].size() != 3) return false;
      for (std::size_t i = 0; i < 3; ++i)
        if (s["tabs"][i]["url"] != tabs[i]) return false;
      return true;
    }));
    EXPECT_TRUE(wait_ui(*p, "!document.querySelector('[data-testid=recovered]')||!(" + shown(testid("recovered")) + ")"));
    // Answered: the restored tabs are the session now.
    EXPECT_TRUE(wait_saved(tabs));
    EXPECT_FALSE(std::filesystem::exists(data() / "recovery.json"));
    finish(*p);
  }
}

}  // namespace
}  // namespace lumra::e2e
