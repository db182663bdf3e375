/*
 * Runs download_start against a fake engine control, a fake clock and an event log, so no network
 * or engine is involved. A start either blocks the download, cancelling it and posting
 * DownloadBlocked, or registers it as live, posts DownloadStarted and returns a path and a watch.
 * Tests then change the control's snapshot and call the watch by hand, as the engine's signals
 * would. Results are read from the posted events, the captured log text and take_interruption.
 */
#include "downloads/download_start.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/clock.hpp"
#include "downloads/fakes.hpp"
#include "downloads/interruptions.hpp"
#include "downloads/url_for_log.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::downloads {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::FakeControl;
using lumra::testing::LogCapture;
using lumra::testing::TempDir;

struct StartFixture : ::testing::Test {
  StartContext context(bool guard_on, bool private_tab = false) {
    // The fixture has one guard flag, and contexts receive the shared pointer to it, so a later
    // call changes the setting behind earlier contexts too.
    guard->store(guard_on);
    // The sender writes into this fixture's log, and 7 is the tab number expected back in the
    // events.
    return StartContext{guard, log.sender(), 7, private_tab};
  }

  TempDir dir;
  LogCapture captured;
  base::FakeClock clock;
  DownloadRuntime runtime;
  EventLog log;
  std::shared_ptr<std::atomic<bool>> guard = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(StartFixture, BlockedDownloadIsCancelledAndOnlyReported) {
  auto control = std::make_shared<FakeControl>();
  const std::string proposed = (dir / "Report.pdf.exe").string();
  const StartOutcome out =
      download_start(runtime, context(true), {"https://h/Report.pdf.exe", proposed}, control, clock.monotonic());
  EXPECT_FALSE(out.path);
  EXPECT_FALSE(out.watch);
  // A blocked download still uses up an id, so its event and log line can be told apart from
  // others, but it is never added to the live ones.
  EXPECT_EQ(out.id, 1u);
  EXPECT_EQ(control->calls, std::vector<std::string>{"cancel"});
  EXPECT_EQ(runtime.live.size(), 0u);
  ASSERT_EQ(log.events.size(), 1u);
  const auto& blocked = std::get<DownloadBlocked>(log.events[0]);
  EXPECT_EQ(blocked.path, proposed);
  // The double extension wins over the plain reason: "setup.exe" is blocked below just for being
  // an executable file.
  EXPECT_EQ(blocked.reason, "двойное расширение .pdf.exe — так маскируют программы");
  EXPECT_EQ(blocked.tab, 7u);
  EXPECT_NE(captured.text().find("WARN  download blocked id=1 reason="), std::string::npos);
}

TEST_F(StartFixture, BlockStillReportedWhenCancelFails) {
  auto control = std::make_shared<FakeControl>();
  // The engine refuses the cancel, yet the block must still be posted: the report does not depend
  // on the cancel succeeding.
  control->refuse.emplace("cancel", platform::PlatformError::failure("gone"));
  (void)download_start(runtime, context(true), {"https://h/a.exe", dir / "a.exe"}, control, clock.monotonic());
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<DownloadBlocked>(log.events[0]));
}

TEST_F(StartFixture, AllowedDownloadIsLiveWithAUniquePath) {
  // The existing file forces a number, which shows that the outcome and the started event both
  // carry the final path, not the proposed one. With the guard off the .exe passes and the control
  // gets no cancel.
  lumra::testing::write_file(dir / "setup.exe", "old");
  auto control = std::make_shared<FakeControl>();
  const StartOutcome out =
      download_start(runtime, context(false), {"https://h/setup.exe", dir / "setup.exe"}, control, clock.monotonic());
  ASSERT_TRUE(out.path);
  EXPECT_EQ(*out.path, dir / "setup (1).exe");
  EXPECT_TRUE(runtime.live.contains(out.id));
  EXPECT_TRUE(control->calls.empty());
  ASSERT_EQ(log.events.size(), 1u);
  const auto& started = std::get<DownloadStarted>(log.events[0]);
  EXPECT_EQ(started.path, (dir / "setup (1).exe").string());
  EXPECT_NE(captured.text().find("download start id=1 guard=false"), std::string::npos);
}

// The fakes write nothing, so the disk still shows "a.zip" as free for the second start. The first
// download, live in the runtime, is what holds the name.
TEST_F(StartFixture, TwoRunningDownloadsOfOneNameGetTwoFiles) {
  auto a = download_start(runtime, context(true), {"https://h/a.zip", dir / "a.zip"},
                          std::make_shared<FakeControl>(), clock.monotonic());
  auto b = download_start(runtime, context(true), {"https://h/a.zip", dir / "a.zip"},
                          std::make_shared<FakeControl>(), clock.monotonic());
  EXPECT_EQ(*a.path, dir / "a.zip");
  EXPECT_EQ(*b.path, dir / "a (1).zip");
  EXPECT_EQ(b.id, a.id + 1);
}

TEST_F(StartFixture, AllowOncePassesTheNextStartOnly) {
  // The permission is keyed by the full address and used up by the first start, so the same
  // address is blocked again on the second.
  runtime.allow_once.insert("https://h/tool.exe");
  auto first = download_start(runtime, context(true), {"https://h/tool.exe", dir / "tool.exe"},
                              std::make_shared<FakeControl>(), clock.monotonic());
  EXPECT_TRUE(first.path);
  EXPECT_NE(captured.text().find("download allow-once id=1 url=https://h/tool.exe"), std::string::npos);
  auto second = download_start(runtime, context(true), {"https://h/tool.exe", dir / "tool.exe"},
                               std::make_shared<FakeControl>(), clock.monotonic());
  EXPECT_FALSE(second.path);
}

TEST_F(StartFixture, AlreadyFinishedDownloadReportsItsState) {
  auto control = std::make_shared<FakeControl>();
  // The snapshot is already at its end when the download starts. The end state must follow
  // DownloadStarted at once, without a call on the watch.
  control->snap = {EngineState::completed, InterruptReason::none, 300, 300};
  (void)download_start(runtime, context(true), {"https://h/a.txt", dir / "a.txt"}, control, clock.monotonic());
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<DownloadStarted>(log.events[0]));
  EXPECT_EQ(std::get<DownloadState>(log.events[1]), (DownloadState{"completed", 1, 300, 300, 0}));
}

TEST_F(StartFixture, LogKeepsSecretsOfTheAddressOut) {
  (void)download_start(runtime, context(true),
                       {"https://user:pw@h.example:8443/f/a.txt?X-Amz-Signature=abc#frag", dir / "a.txt"},
                       std::make_shared<FakeControl>(), clock.monotonic());
  const std::string text = captured.text();
  // Scheme, host, port and path stay in the log, while the user info, query and fragment must
  // appear nowhere in the captured text.
  EXPECT_NE(text.find("url=https://h.example:8443/f/a.txt"), std::string::npos);
  EXPECT_EQ(text.find("pw"), std::string::npos);
  EXPECT_EQ(text.find("Signature"), std::string::npos);
  EXPECT_EQ(text.find("frag"), std::string::npos);
}

TEST_F(StartFixture, PrivateTabLogsTheFileNameOnly) {
  (void)download_start(runtime, context(true, true), {"https://secret.example/x/setup.exe", dir / "setup.exe"},
                       std::make_shared<FakeControl>(), clock.monotonic());
  const std::string text = captured.text();
  // The guard is on and the file is an .exe, so one call produces both the start line and the
  // block line. Each must give the bare file name in place of the address and folder.
  EXPECT_NE(text.find("download start id=1 guard=true name=setup.exe"), std::string::npos);
  EXPECT_NE(text.find("download blocked id=1 reason=исполняемый файл .exe name=setup.exe"), std::string::npos);
  EXPECT_EQ(text.find("secret.example"), std::string::npos);
  EXPECT_EQ(text.find(dir.path().string()), std::string::npos);
}

TEST_F(StartFixture, WatchThrottlesProgressAndReportsEndStates) {
  auto control = std::make_shared<FakeControl>();
  auto out = download_start(runtime, context(true), {"https://h/big.iso", dir / "big.iso"}, control, clock.monotonic());
  ASSERT_TRUE(out.watch);
  // Drops the DownloadStarted event so that the count below covers progress alone.
  log.events.clear();
  control->snap.total = 10'000;
  // Ten reports 30 ms apart cover 300 ms of fake time, and just two may become events. The time is
  // passed in, so the test never sleeps.
  for (int i = 1; i <= 10; ++i) {
    clock.advance(30ms);
    control->snap.bytes = i * 100;
    out.watch->on_bytes_changed(clock.monotonic());
  }
  EXPECT_EQ(log.events.size(), 2u);
  // An end state is posted without waiting for the throttle. An interruption with the reason
  // user_canceled is reported as "canceled", not "interrupted".
  control->snap = {EngineState::interrupted, InterruptReason::user_canceled, 1000, 10'000};
  out.watch->on_state_changed();
  EXPECT_EQ(std::get<DownloadState>(log.events.back()), (DownloadState{"canceled", out.id, 1000, 10'000, 0}));
}

// An interrupted download says why on its row; the engine's own (English)
// text goes to the log only, and not for a private tab. A user's cancel
// leaves nothing to say.
TEST_F(StartFixture, InterruptionsSayWhyAndLogTheEnginesText) {
  using platform::DownloadFailure;
  using platform::DownloadFailureKind;
  struct Case {
    DownloadFailure failure;
    std::string shown;
  };
  // The kind selects the message, and for file failures the detail refines it. The full-disk text
  // comes from strerror, so it has the wording of the C library in use. An empty detail still gets
  // its log line, ending in "detail=".
  const Case cases[] = {
      {{DownloadFailureKind::network, "Connection reset"}, "связь с сервером прервалась"},
      {{DownloadFailureKind::file, std::string("Error writing to file: ") + std::strerror(ENOSPC)},
       "на диске не осталось места"},
      {{DownloadFailureKind::file, "Error writing to file: I/O error"}, "не удалось записать файл"},
      {{DownloadFailureKind::other, ""}, "загрузка остановилась с ошибкой"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.detail);
    auto control = std::make_shared<FakeControl>();
    auto out = download_start(runtime, context(true), {"https://h/a.bin", dir / "a.bin"}, control, clock.monotonic());
    ASSERT_TRUE(out.watch);
    // Snapshot and failure must both be set before on_state_changed, because the watch reads them
    // during that call.
    control->snap = {EngineState::interrupted, InterruptReason::other, 10, 100};
    control->failed = c.failure;
    out.watch->on_state_changed();
    EXPECT_EQ(std::get<DownloadState>(log.events.back()), (DownloadState{"interrupted", out.id, 10, 100, 0}));
    // The reason is kept outside the event, under the download's id, and reading it removes it.
    // The store is reached without the fixture while ids start again at 1 for each test, so a
    // reason left behind could surface in a later test.
    EXPECT_EQ(take_interruption(out.id), c.shown);
    EXPECT_EQ(take_interruption(out.id), std::nullopt) << "taken once";
    EXPECT_NE(captured.text().find("download interrupted id=" + std::to_string(out.id) + " reason=" + c.shown +
                                   " detail=" + c.failure.detail),
              std::string::npos)
        << captured.text();
  }

  auto cancelled = std::make_shared<FakeControl>();
  auto by_user = download_start(runtime, context(true), {"https://h/c.bin", dir / "c.bin"}, cancelled, clock.monotonic());
  cancelled->snap = {EngineState::interrupted, InterruptReason::user_canceled, 0, -1};
  by_user.watch->on_state_changed();
  EXPECT_EQ(take_interruption(by_user.id), std::nullopt);

  auto control = std::make_shared<FakeControl>();
  auto out =
      download_start(runtime, context(true, true), {"https://h/b.bin", dir / "b.bin"}, control, clock.monotonic());
  control->snap = {EngineState::interrupted, InterruptReason::other, 0, -1};
  // The engine's text can contain the full path of the file, which a private tab must not leave in
  // the log. None of the cases above uses "Error opening", so a match could come from this
  // download alone.
  control->failed = DownloadFailure{DownloadFailureKind::file, "Error opening " + (dir / "b.bin").string()};
  out.watch->on_state_changed();
  EXPECT_EQ(captured.text().find("Error opening"), std::string::npos);
  (void)take_interruption(out.id);

  // A folder that cannot be written names itself.
  const std::filesystem::path locked = dir / "locked";
  std::filesystem::create_directories(locked);
  // Read and execute stay, so the folder can still be entered and just writing is denied.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(locked.c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_EQ(interrupt_reason_text({DownloadFailureKind::file, "Permission denied"}, locked / "c.bin"),
              "нет права записи в папку " + locked.string());
  }
  // EXPECT does not end the test, so the permissions are restored even when the check above fails.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The engine's working name fits beside the file's: long names leave room for it.
TEST_F(StartFixture, TheFileNameLeavesRoomForTheEnginesWorkingName) {
  auto control = std::make_shared<FakeControl>();
  // download_start must ask the control for this figure and keep that many bytes free. The
  // 304-byte name therefore has to shrink to at most 255 - 11 = 244 bytes.
  control->name_extra = 11;
  const std::string name = std::string(300, 'n') + ".iso";
  auto out = download_start(runtime, context(true), {"https://h/x", dir / name}, control, clock.monotonic());
  ASSERT_TRUE(out.path);
  EXPECT_LE(out.path->filename().string().size() + 11, 255u);
  EXPECT_TRUE(out.path->filename().string().ends_with(".iso"));
}

// An http or https address keeps its scheme, host, port and path, and no slash is added when the
// path is missing. For data: and blob: just the scheme is kept, since the rest is content or an
// inner address. Text without a scheme gives an empty string.
TEST(UrlForLog, DropsUserInfoQueryAndFragment) {
  EXPECT_EQ(url_for_log("https://a:b@h/p/f.zip?token=1#x"), "https://h/p/f.zip");
  EXPECT_EQ(url_for_log("http://h:81"), "http://h:81");
  EXPECT_EQ(url_for_log("https://h?q=1"), "https://h");
  EXPECT_EQ(url_for_log("data:text/plain;base64,SGVsbG8="), "data:");
  EXPECT_EQ(url_for_log("blob:https://h/uuid"), "blob:");
  EXPECT_EQ(url_for_log("no scheme"), "");
}

}  // namespace
}  // namespace lumra::downloads
