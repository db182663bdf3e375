/*
 * Runs panel actions by row id and action name, then compares everything an action may touch: the
 * row, the engine's operation, the bubble, the host's status and launches, and the log. Rows and
 * live operations are separate stores joined by id, so a test fills state.list and calls live()
 * for those downloads the engine still holds. A row without a live operation stands for a download
 * the engine has let go. What pause, cancel and retry do depends on that difference and on what
 * the engine is able to do.
 */
#include "downloads/panel_actions.hpp"

#include <gtest/gtest.h>

#include "downloads/fakes.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::downloads {
namespace {

using testing::engine_without_pause;
using testing::FakeControl;
using testing::RecordingHost;
using lumra::testing::LogCapture;
using lumra::testing::TempDir;

DlEntry entry(std::uint64_t id, std::string state, std::string url = "https://h/f.bin", std::string path = "") {
  DlEntry d;
  d.id = id;
  d.url = std::move(url);
  d.name = "f.bin";
  d.path = std::move(path);
  d.state = std::move(state);
  // Reads d.state because the parameter was moved from on the line above. Running rows get a speed
  // so that a pause can be seen to zero it.
  d.speed = d.state == "progress" ? 500 : 0;
  d.created = 10;
  return d;
}

struct Panel : ::testing::Test {
  void act(std::uint64_t id, std::string_view action) {
    DownloadsEnv env{host, runtime, clock, false};
    download_action(state, env, id, action);
  }
  // The default argument is evaluated at each call, so every operation gets its own control. The
  // returned pointer keeps the control alive, and its recorded calls readable, after the runtime
  // drops the operation.
  std::shared_ptr<FakeControl> live(std::uint64_t id, std::shared_ptr<FakeControl> c = std::make_shared<FakeControl>()) {
    runtime.live.insert(id, {c, "/d/" + std::to_string(id)});
    return c;
  }

  TempDir dir;
  LogCapture log;
  base::FakeClock clock{1'700'000'000'000};
  RecordingHost host;
  DownloadRuntime runtime;
  DownloadsState state;
};

// A blocked row has no operation to resume. Instead its address gets a one-time pass, the active
// view loads it again and the row goes away, taking with it the bubble that pointed at id 4.
TEST_F(Panel, ResumeOfABlockedEntryAllowsItOnceAndLoadsItAgain) {
  state.list = {entry(4, "blocked", "https://h/x.exe")};
  state.bubble = 4;
  act(4, "resume");
  EXPECT_TRUE(state.list.empty());
  EXPECT_TRUE(runtime.allow_once.contains("https://h/x.exe"));
  EXPECT_EQ(host.navigated, std::vector<std::string>{"https://h/x.exe"});
  EXPECT_FALSE(state.bubble);
  EXPECT_EQ(host.status, "Загрузка разрешена вручную, качается заново.");
  EXPECT_EQ(host.pushes, 1);
  EXPECT_EQ(log.text(), "");
}

// With no view to navigate, the pass is stored and the row removed all the same.
TEST_F(Panel, ResumeOfABlockedEntryWithoutALiveTabStillAllows) {
  host.has_active_view = false;
  state.list = {entry(4, "blocked", "https://h/x.exe")};
  act(4, "resume");
  EXPECT_TRUE(state.list.empty());
  EXPECT_TRUE(runtime.allow_once.contains("https://h/x.exe"));
}

TEST_F(Panel, PauseAndResumeFollowTheEngine) {
  state.list = {entry(1, "progress"), entry(2, "progress")};
  live(1);
  live(2, engine_without_pause());
  act(1, "pause");
  EXPECT_EQ(state.list[0].state, "paused");
  EXPECT_EQ(state.list[0].speed, 0u);
  act(1, "resume");
  EXPECT_EQ(state.list[0].state, "progress");
  EXPECT_FALSE(host.status);
  // An engine without pausing leaves the entry as it was and says why.
  act(2, "pause");
  EXPECT_EQ(state.list[1].state, "progress");
  EXPECT_EQ(state.list[1].speed, 500u);
  EXPECT_EQ(host.status, "Пауза недоступна: движок не приостанавливает загрузку.");
}

TEST_F(Panel, OnlyALiveDownloadOfAPausingEngineCanPause) {
  live(1);
  live(2, engine_without_pause());
  auto refusing = std::make_shared<FakeControl>();
  // Makes a call to pause fail with an error, while the engine still counts as one that can pause.
  refusing->refuse.emplace("pause", platform::PlatformError::failure("busy"));
  live(3, refusing);
  EXPECT_TRUE(runtime.live.can_pause(1));
  EXPECT_FALSE(runtime.live.can_pause(2));
  EXPECT_TRUE(runtime.live.can_pause(3));  // refused this once, not unable
  // Id 4 was never registered, and without an operation there is nothing to pause.
  EXPECT_FALSE(runtime.live.can_pause(4));
}

// Row 1 is canceled through its operation, which is then dropped. Row 2 is blocked, so it changes
// without any engine call. Row 3 claims to be running but has no operation, so it stays as it is.
TEST_F(Panel, CancelNeedsTheEngineOrABlock) {
  state.list = {entry(1, "progress"), entry(2, "blocked"), entry(3, "progress")};
  auto op = live(1);
  act(1, "cancel");
  act(2, "cancel");
  act(3, "cancel");  // not live any more: nothing to cancel
  EXPECT_EQ(op->calls, std::vector<std::string>{"cancel"});
  EXPECT_EQ(state.list[0].state, "canceled");
  EXPECT_EQ(state.list[0].finished, 1'700'000'000u);
  EXPECT_FALSE(runtime.live.contains(1));
  EXPECT_EQ(state.list[1].state, "canceled");
  EXPECT_EQ(state.list[2].state, "progress");
}

// When the engine cannot resume, a web address is opened in a new tab, and the old row goes
// together with its operation. The ftp address is not handed to a tab: its row stays and the
// status asks the user to download again.
TEST_F(Panel, RetryFallsBackToANewTabForWebAddresses) {
  state.list = {entry(1, "interrupted", "https://h/big.iso"), entry(2, "interrupted", "ftp://h/big.iso")};
  live(1, engine_without_pause());
  act(1, "retry");
  EXPECT_EQ(host.new_tabs, std::vector<std::string>{"https://h/big.iso"});
  EXPECT_EQ(host.status, "Продолжить автоматически не удалось — открыл ссылку в новой вкладке.");
  EXPECT_FALSE(runtime.live.contains(1));
  ASSERT_EQ(state.list.size(), 1u);
  act(2, "retry");
  EXPECT_EQ(state.list.size(), 1u);
  EXPECT_EQ(host.status, "Не удалось продолжить: откройте ссылку и скачайте файл заново.");
}

TEST_F(Panel, RetryResumesWhereTheEngineCan) {
  // The old reason and finish time are filled in so that their clearing shows; a running row must
  // not keep either.
  DlEntry d = entry(1, "interrupted");
  d.reason = "r";
  d.finished = 50;
  state.list = {d};
  live(1);
  act(1, "retry");
  EXPECT_EQ(state.list[0].state, "progress");
  EXPECT_EQ(state.list[0].reason, "");
  EXPECT_EQ(state.list[0].finished, 0u);
  EXPECT_TRUE(host.new_tabs.empty());
}

TEST_F(Panel, OpenAndFolderCheckTheFileFirst) {
  // Quotes and spaces in the name show that the path reaches the launcher unchanged.
  const auto file = dir / "a \"quoted\" name.pdf";
  lumra::testing::write_file(file, "x");
  state.list = {entry(1, "completed", "u", ""), entry(2, "completed", "u", (dir / "gone.pdf").string()),
                entry(3, "completed", "u", file.string())};
  // The order of the checks decides the message: an empty path is reported first, then a path with
  // no file behind it, and only an existing file is launched.
  struct Case {
    std::uint64_t id;
    const char* action;
    const char* status;  // nullptr: none set
    const char* launched;
  } cases[] = {
      {1, "open", "У загрузки нет пути к файлу.", nullptr},
      {1, "folder", "У загрузки нет пути к файлу.", nullptr},
      {2, "open", "Файл не найден. Возможно, он был перемещён или удалён.", nullptr},
      {2, "folder", "Файл не найден. Возможно, он был перемещён или удалён.", nullptr},
      {3, "open", nullptr, "open:"},
      {3, "folder", nullptr, "show:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.id));
    // The host is shared by all cases, so a status or launch left from the previous one would pass
    // for this one's result.
    host.status.reset();
    host.launched.clear();
    act(c.id, c.action);
    if (c.status) EXPECT_EQ(host.status, c.status);
    else EXPECT_FALSE(host.status);
    if (c.launched) EXPECT_EQ(host.launched, std::vector<std::string>{c.launched + file.string()});
    else EXPECT_TRUE(host.launched.empty());
  }
}

TEST_F(Panel, LaunchFailuresAreLoggedAndShown) {
  const auto file = dir / "a.pdf";
  // The file has to exist, or the action would stop at the missing file and never reach the
  // failing launch.
  lumra::testing::write_file(file, "x");
  state.list = {entry(6, "completed", "u", file.string())};
  host.launch_fails = true;
  act(6, "open");
  EXPECT_EQ(host.status, "Не удалось открыть файл.");
  act(6, "folder");
  EXPECT_EQ(host.status, "Не удалось открыть папку загрузки.");
  EXPECT_NE(log.text().find("WARN  download open failed id=6: no file manager"), std::string::npos);
  EXPECT_NE(log.text().find("WARN  download folder failed id=6: no file manager"), std::string::npos);
}

TEST_F(Panel, ClearDoneKeepsRunningEntries) {
  state.list = {entry(1, "completed"), entry(2, "progress"), entry(3, "canceled"), entry(4, "completed")};
  state.bubble = 3;
  live(2);
  // This action concerns the whole list, so the id is 0 and matches no row. Completed and canceled
  // rows both count as done: 1, 3 and 4 go, which gives the logged count of 3.
  act(0, "clear_done");
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_EQ(state.list[0].id, 2u);
  EXPECT_TRUE(runtime.live.contains(2));
  EXPECT_FALSE(state.bubble);
  EXPECT_NE(log.text().find("INFO  download clear_done count=3"), std::string::npos);
}

// Clearing works on a running row too. The log line holds the state from before the removal, here
// progress.
TEST_F(Panel, ClearRemovesTheEntryAndItsOperation) {
  state.list = {entry(1, "progress"), entry(2, "completed")};
  state.bubble = 1;
  live(1);
  act(1, "clear");
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_FALSE(runtime.live.contains(1));
  EXPECT_FALSE(state.bubble);
  EXPECT_NE(log.text().find("INFO  download action id=1 action=clear state=progress"), std::string::npos);
}

// Pausing leaves the download unfinished, so the bubble stays on it; canceling ends it and hides
// the bubble.
TEST_F(Panel, BubbleStaysForOtherActionsOnItsEntry) {
  state.list = {entry(1, "progress")};
  state.bubble = 1;
  live(1);
  act(1, "pause");
  EXPECT_EQ(state.bubble, 1u);
  act(1, "cancel");
  EXPECT_FALSE(state.bubble);
}

TEST_F(Panel, UnknownIdLogsAndDoesNotPush) {
  act(42, "open");
  EXPECT_EQ(host.pushes, 0);
  EXPECT_NE(log.text().find("WARN  download action missing id=42 action=open"), std::string::npos);
}

// The row exists, so unlike with an unknown id the panel is still pushed once, with the row
// unchanged.
TEST_F(Panel, UnknownActionOnlyLogsAndPushes) {
  state.list = {entry(1, "progress")};
  act(1, "explode");
  EXPECT_EQ(state.list[0].state, "progress");
  EXPECT_EQ(host.pushes, 1);
}

TEST_F(Panel, DownloadsFolderFailureIsShown) {
  DownloadsEnv env{host, runtime, clock, false};
  open_downloads_folder(env, dir.path());
  EXPECT_EQ(host.launched, std::vector<std::string>{"folder:" + dir.path().string()});
  // A successful launch changes nothing on show, so no push is needed; the failure below pushes
  // once to bring out its status.
  EXPECT_EQ(host.pushes, 0);
  host.launch_fails = true;
  open_downloads_folder(env, dir.path());
  EXPECT_EQ(host.status, "Не удалось открыть папку загрузок.");
  EXPECT_EQ(host.pushes, 1);
  EXPECT_NE(log.text().find("WARN  open downloads folder failed: no file manager"), std::string::npos);
}

}  // namespace
}  // namespace lumra::downloads
