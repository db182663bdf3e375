// The UI page's own web process dies (killed from outside, as an engine
// fault or the system's memory killer would): the tab strip and toolbar come
// back by themselves and answer real clicks; the log says what happened.
#include <signal.h>

#include <string>

#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using UiProcess = UiSession;

TEST_F(UiProcess, TheBarsComeBackAfterTheUiPagesProcessIsKilledAndAnswerClicks) {
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));
  // The process the program knows renders its UI page (reported by the web
  // extension once the page is running).
  const json before = wait_state(*p, [](const json& s) { return s["ui_pid"].is_number_integer(); });
  const int pid = before["ui_pid"].get<int>();
  ASSERT_GT(pid, 0);
  ASSERT_NE(pid, p->pid());
  ASSERT_EQ(::kill(pid, SIGKILL), 0);

  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["ui_ready"] == true && s["ui_pid"].is_number_integer() && s["ui_pid"].get<int>() != pid;
  })) << state(*p).dump();
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=tab]').length===2"));

  const std::string log = testing::read_file(data() / "logs" / "lumra.log");
  EXPECT_NE(log.find("UI page process failed"), std::string::npos) << log;
  EXPECT_NE(log.find("UI-страница загружается заново"), std::string::npos) << log;
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
