/*
 * Drives the window handlers and the periodic housekeeping pass against a fake window, fake views
 * and a clock moved by hand, then checks the app state, the view records and the files they leave
 * behind. A typical test sets fields on app(), advances the clock and calls a handler or
 * housekeeping_pass itself, so time has an effect only when a pass follows it. Closing goes
 * through a LoopControl; most tests hand in a recording one, while one test runs an AppLoop on the
 * fake loop from the close request to the exit code. The last test needs no app and checks a table
 * of inputs to saver_minutes.
 */
#include <gtest/gtest.h>

#include "app/housekeeping.hpp"
#include "app/hub.hpp"
#include "app/loop_binding.hpp"
#include "app/tabs/layout.hpp"
#include "app/window_events.hpp"
#include "platform/system/fake/fake_machine.hpp"
#include "app_fixture.hpp"
#include "storage/session_file.hpp"

namespace lumra::app::test {
namespace {

using namespace std::chrono_literals;

// What the loop gives handlers: the exit is begun at most once.
struct RecordingControl final : LoopControl {
  // Returns true for the first call and false afterwards. The stored time is just a default value:
  // the tests ask whether a deadline exists, not when it falls.
  bool begin_exit() override {
    if (deadline) return false;
    deadline = base::MonotonicTime{};
    return true;
  }
  std::optional<base::MonotonicTime> exit_deadline() const override { return deadline; }
  std::optional<base::MonotonicTime> deadline;
};

// The test framework builds a new fixture for each test, so control starts without a deadline and
// the app is made afresh. The housekeeping tests inherit this setup too.
class WindowEventsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  RecordingControl control;
};

TEST_F(WindowEventsTest, ClosingAsksFirstWithSeveralTabsOrAPausedDownload) {
  open_tab("https://a.test/");
  open_tab("https://b.test/");
  // Two tabs and no download: the number of tabs alone is enough to ask.
  on_window_close_requested(app(), control);
  EXPECT_EQ(app().ui.open_panel, "close");
  EXPECT_FALSE(control.deadline.has_value());

  // Down to one tab, so only the paused download can hold the close now. The panel is still
  // "close" from the first request, which is why this step looks at the deadline instead.
  app().tabs.list.pop_back();
  app().downloads.list.push_back(DlEntry{.id = 1, .state = "paused"});
  on_window_close_requested(app(), control);
  EXPECT_FALSE(control.deadline.has_value());

  // A completed download no longer counts, and one tab is not worth a question, so the exit begins
  // without any answer from the user.
  app().downloads.list.back().state = "completed";
  on_window_close_requested(app(), control);
  EXPECT_TRUE(control.deadline.has_value());
  EXPECT_FALSE(control.begin_exit());  // a second close changes nothing
}

TEST_F(WindowEventsTest, WithoutTheCloseWarningTheWindowClosesAtOnce) {
  // The same two tabs made the handler ask in the test above; with the setting off they do not
  // delay the exit.
  app().store.settings.close_warn = false;
  open_tab("https://a.test/");
  open_tab("https://b.test/");
  on_window_close_requested(app(), control);
  EXPECT_TRUE(control.deadline.has_value());
}

TEST_F(WindowEventsTest, LosingFocusClosesPanelsButNotTheCrashNotice) {
  app().ui.open_panel = "close";
  on_window_focus_lost(app());
  EXPECT_FALSE(app().ui.open_panel.has_value());
  // The "recovered" panel has to outlive a change of focus, yet the bar opened over a fullscreen
  // window still folds away in the same call.
  app().ui.open_panel = "recovered";
  app().tabs.layout.window_fullscreen = true;
  app().tabs.layout.fullbar_open = true;
  on_window_focus_lost(app());
  EXPECT_EQ(app().ui.open_panel, "recovered");
  EXPECT_FALSE(app().tabs.layout.fullbar_open);
}

TEST_F(WindowEventsTest, AZeroSizeMinimisesOnceAndARealSizeRestores) {
  const auto view = open_tab("https://a.test/");
  // The handler is given no size, so the fake window must have the new one before
  // on_window_resized is called.
  window().fire_resized({0, 0});
  on_window_resized(app());
  EXPECT_TRUE(app().win.minimized);
  EXPECT_FALSE(tab_record(view).visible);
  const auto since = app().win.minimized_at;
  // Moves time on so that a second zero size which rewrote minimized_at would give a different
  // value. The start of the minimised period must stay that of the first report.
  clock.advance(1s);
  on_window_resized(app());
  EXPECT_EQ(app().win.minimized_at, since);

  app().ui.context_menu_shown = true;
  window().fire_resized({1000, 700});
  on_window_resized(app());
  EXPECT_FALSE(app().win.minimized);
  EXPECT_FALSE(app().ui.context_menu_shown);
  EXPECT_TRUE(tab_record(view).visible);
  // The page gets what the bars leave: it starts at y = top and is 700 - top high, at the full
  // width of 1000.
  const double top = tabs::chrome_height(app().store.settings);
  EXPECT_EQ(tab_record(view).bounds, (platform::Rect{0, top, 1000, 700 - top}));
}

TEST_F(WindowEventsTest, AWindowCloseEndsTheLoopInOrder) {
  app().store.settings.close_warn = false;
  open_tab("https://a.test/");
  // The marker is written by hand here, so its absence after the run shows that the exit removed
  // it.
  const auto marker = storage::profile_dir("default") / "run.marker";
  testing::write_file(marker, "{}");
  std::vector<std::string> lines;
  AppLoopHandler handler(app());
  // The real clock: the fake loop runs its timers at once, the 700 ms exit
  // deadline is waited for.
  AppLoop adapter(loop, std::make_shared<LoopShared>(0),
                  LoopOptions{&base::system_clock(), [&](LogLevel, std::string_view t) { lines.emplace_back(t); }, {}});
  connect_window_events(app(), adapter);
  // Posted before run, so the request is waiting when the loop starts; the events must already be
  // connected to the adapter, or nothing would receive the close and end the run.
  ASSERT_TRUE(loop.proxy().post([&] { window().fire_close_requested(); }));
  EXPECT_EQ(adapter.run(handler), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The view is gone but the tab record stays in the list, and the session file read below still
  // holds its address.
  EXPECT_EQ(app().tabs.list.at(0).webview, nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "штатный выход по закрытию окна");
  auto saved = storage::read_session_file(storage::profile_dir("default"), "default");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->tabs.at(0).url, "https://a.test/");
}

// --- housekeeping -------------------------------------------------------------

class HousekeepingTest : public WindowEventsTest {
 protected:
  // The active tab's page finished and settled: it is shown in front.
  void settle_active() {
    // tabs.active is an index into the list, not a tab id. The flags are cleared before relayout,
    // because the layout is what brings a settled page to the front.
    Tab& tab = app().tabs.list.at(app().tabs.active);
    tab.loading = false;
    tab.settling = false;
    tabs::relayout(app());
  }
};

// Between settled pages the one left waits behind the new one for a
// quarter second (a settling page sends it away at once).
TEST_F(HousekeepingTest, ATabShownBeforeIsHiddenAfterAQuarterSecond) {
  open_tab("https://a.test/");
  settle_active();
  const auto second = open_tab("https://b.test/");
  settle_active();
  tabs::activate_tab(app(), 0);
  // Switching tabs only queues the left view for hiding; the passes below carry it out. At 100 ms
  // it is still visible, at 100 + 150 = 250 ms it is hidden, so the limit itself counts as
  // reached.
  ASSERT_EQ(app().tabs.layout.deferred_hide.size(), 1u);
  EXPECT_TRUE(tab_record(second).visible);
  clock.advance(100ms);
  housekeeping_pass(app());
  EXPECT_TRUE(tab_record(second).visible);
  clock.advance(150ms);
  housekeeping_pass(app());
  EXPECT_FALSE(tab_record(second).visible);
  EXPECT_TRUE(app().tabs.layout.deferred_hide.empty());
}

TEST_F(HousekeepingTest, SwitchingBackWithinTheDelayCancelsTheHiding) {
  open_tab("https://a.test/");
  open_tab("https://b.test/");
  tabs::activate_tab(app(), 0);
  // 300 ms is beyond the quarter second, so a hiding still queued for the first tab would take
  // effect in this pass. It must stay visible, and only the second one be hidden.
  clock.advance(300ms);
  housekeeping_pass(app());
  EXPECT_TRUE(app().tabs.list[0].webview->visible());
  EXPECT_FALSE(app().tabs.list[1].webview->visible());
}

TEST_F(HousekeepingTest, ARetiredViewLivesFourHundredFiftyMilliseconds) {
  open_tab("https://a.test/");
  const auto second = open_tab("https://b.test/");
  tabs::activate_tab(app(), 0);
  app().tabs.list[1].loading = app().tabs.list[1].settling = false;  // nothing keeps it awake
  ASSERT_TRUE(tabs::discard_tab(app(), 1));
  // Discarding gives up the tab's view, but the view itself is destroyed by a later pass: alive at
  // 400 ms, gone at 400 + 50 = 450 ms.
  clock.advance(400ms);
  housekeeping_pass(app());
  EXPECT_TRUE(tab_record(second).alive);
  clock.advance(50ms);
  housekeeping_pass(app());
  EXPECT_FALSE(tab_record(second).alive);
  EXPECT_EQ(app().tabs.list[1].url, "https://b.test/");  // the record stays
}

TEST_F(HousekeepingTest, TheSessionIsSavedWhenItsSignatureChangesNotForTitles) {
  const auto view = open_tab("https://a.test/");
  clock.advance(20s);
  housekeeping_pass(app());
  // A copy, not a reference: later passes may replace the stored signature, and the comparisons
  // need the old text.
  const std::string first = app().house.session_signature;
  EXPECT_NE(first.find("https://a.test/"), std::string::npos);
  find_tab(app(), view)->title = "другой заголовок";
  clock.advance(20s);
  housekeeping_pass(app());
  EXPECT_EQ(app().house.session_signature, first);
  // Unlike the title, the pinned flag is part of the signature, so this change alone leads to a
  // save, which the file read below confirms.
  find_tab(app(), view)->pinned = true;
  clock.advance(20s);
  housekeeping_pass(app());
  EXPECT_NE(app().house.session_signature, first);
  auto saved = storage::read_session_file(storage::profile_dir("default"), "default");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->tabs.at(0).pinned);
}

TEST_F(HousekeepingTest, APageCommitIsSavedWithinTwoSecondsOnceForABurst) {
  const auto view = open_tab("https://a.test/");
  clock.advance(20s);
  housekeeping_pass(app());
  const auto saved_urls = [] {
    std::vector<std::string> out;
    // A missing or unreadable file gives an empty list, so the comparison fails with a clear
    // difference instead of reading an absent value.
    if (auto saved = storage::read_session_file(storage::profile_dir("default"), "default")) {
      for (const auto& tab : saved->tabs) out.push_back(tab.url);
    }
    return out;
  };
  const auto writes = [] {
    return std::filesystem::last_write_time(storage::profile_dir("default") / storage::kSessionFileName);
  };
  // Three commits in quick succession, as redirects make them: the first
  // starts the wait, none writes by itself.
  for (const char* url : {"https://b.test/", "https://c.test/", "https://typed.test/"}) {
    // The commits come at 0, 300 and 600 ms and the passes at 300, 600 and 900 ms. Even the last
    // of these leaves the old address in the file.
    handle_app_event(app(), PageLoad{url, view, false, false});
    clock.advance(300ms);
    housekeeping_pass(app());
  }
  EXPECT_EQ(saved_urls(), std::vector<std::string>{"https://a.test/"});
  // Now 1200 ms after the first commit the wait is over. The file gets the tab as it is at that
  // moment, so the two addresses in between are never seen in it.
  clock.advance(300ms);
  housekeeping_pass(app());
  EXPECT_EQ(saved_urls(), std::vector<std::string>{"https://typed.test/"});
  // Nothing new committed: no further write.
  const auto written = writes();
  // Brings the time to 2700 ms after the first commit, beyond the two seconds in which a pending
  // save would have been written. An unchanged file time shows there was none.
  clock.advance(1500ms);
  housekeeping_pass(app());
  EXPECT_EQ(writes(), written);
}

TEST_F(HousekeepingTest, TheVaultLocksAfterItsIdleTime) {
  app().store.settings.password_autolock_min = 5;
  app().passwords.vault = vault::VaultState{.entries = {}, .key = {}, .has_master = true};
  // Idle time is counted from here: after 4 minutes the vault is still open, after 4 + 1 = 5 it is
  // locked, so reaching the limit is enough.
  app().passwords.activity_at = app().now();
  clock.advance(std::chrono::minutes(4));
  housekeeping_pass(app());
  EXPECT_TRUE(app().passwords.vault.has_value());
  clock.advance(std::chrono::minutes(1));
  housekeeping_pass(app());
  EXPECT_FALSE(app().passwords.vault.has_value());
  EXPECT_EQ(app().status, "Хранилище паролей заблокировано после 5 мин бездействия.");
}

TEST_F(HousekeepingTest, ASavePromptGoesWithItsTabOrAfterThreeMinutes) {
  const auto view = open_tab("https://a.test/");
  app().passwords.save_prompt = SavePrompt{view, "https://a.test", app().now()};
  // 179 s keeps the prompt and 179 + 1 = 180 s, three minutes, removes it.
  clock.advance(179s);
  housekeeping_pass(app());
  EXPECT_TRUE(app().passwords.save_prompt.has_value());
  clock.advance(1s);
  housekeeping_pass(app());
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
  // No open tab has this id, so the next pass drops the prompt although no time has passed.
  app().passwords.save_prompt = SavePrompt{view + 100, "https://x", app().now()};
  housekeeping_pass(app());
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
}

TEST_F(HousekeepingTest, TheVaultClosesWithTheSessionLockOnlyWhenTheSystemSaysLocked) {
  auto figures = std::make_unique<platform::system::fake::FakeFigures>();
  // The app takes ownership below; this plain pointer keeps the fake adjustable and is valid only
  // while app().system.figures holds it.
  auto* fake = figures.get();
  app().system.figures = std::move(figures);
  app().passwords.vault = vault::VaultState{.entries = {}, .key = {}, .has_master = false};
  app().passwords.manual_lock = true;
  // An unknown state must not count as locked, otherwise the vault would close wherever the system
  // cannot tell.
  fake->set_session_lock(platform::system::SessionLock::unknown);
  clock.advance(2s);
  housekeeping_pass(app());
  EXPECT_TRUE(app().passwords.vault.has_value());
  fake->set_session_lock(platform::system::SessionLock::locked);
  // Only 1 s after the previous check, so the locked state is not noticed yet; the next second
  // completes the 2 s and closes the vault.
  clock.advance(1s);
  housekeeping_pass(app());
  EXPECT_TRUE(app().passwords.vault.has_value());  // checked every 2 s only
  clock.advance(1s);
  housekeeping_pass(app());
  EXPECT_FALSE(app().passwords.vault.has_value());
  EXPECT_FALSE(app().passwords.manual_lock);
  EXPECT_EQ(app().status, "Хранилище паролей заблокировано вместе с сеансом пользователя.");
}

TEST_F(HousekeepingTest, SystemFiguresFillTheMemoryAndPowerSample) {
  auto figures = std::make_unique<platform::system::fake::FakeFigures>();
  figures->set_memory(platform::system::MemoryStatus{8ull << 30, 2ull << 30});
  figures->set_power({platform::system::PowerSource::battery, 40, std::nullopt});
  app().system.figures = std::move(figures);
  // The figures are given in bytes: 8 GiB becomes 8192 MB, and 2 of 8 GiB free is 25 percent.
  // Running on battery gives on_ac the number 0.
  tabs::sample_system_status(app());
  EXPECT_EQ(app().tabs.memory_stats.total_mb, 8192);
  EXPECT_EQ(app().tabs.memory_stats.free_pct, 25);
  EXPECT_EQ(app().tabs.on_ac, 0);
  EXPECT_EQ(app().tabs.battery_percent, 40u);
}

TEST_F(HousekeepingTest, WithoutSuspendTheSaverLeavesANoteAndDiscardsOnTime) {
  auto& st = app().store.settings;
  st.memory_saver = true;
  st.memory_saver_mode = "custom";
  st.freeze_minutes = 1;
  st.discard_minutes = 2;
  const auto idle = open_tab("https://idle.test/page");
  const auto sound = open_tab("https://sound.test/");
  open_tab("https://front.test/");
  settle_active();
  for (Tab& t : app().tabs.list) t.loading = t.settling = false;
  tab_record(sound).playing_audio = true;
  // Steps one second at a time with a pass after each, as a single long jump would let freezing
  // and discarding fall due in the same pass.
  auto run_for = [&](std::chrono::seconds span) {
    for (auto end = clock.monotonic() + span; clock.monotonic() < end;) {
      clock.advance(1s);
      housekeeping_pass(app());
    }
  };
  // 70 s is past the one minute for freezing but short of the two for discarding, so the view must
  // still be there, with the note in place of a freeze.
  run_for(70s);
  Tab& t = *find_tab(app(), idle);
  ASSERT_TRUE(t.webview) << "freezing comes first";
  EXPECT_FALSE(t.freeze_pending);
  EXPECT_EQ(t.freeze_note, "заморозка недоступна: движок не приостанавливает отдельную вкладку");
  // 130 s in all, past the two minutes. Only the idle tab goes: the other background tab plays
  // sound, so the eviction counter ends at 1.
  run_for(60s);
  EXPECT_FALSE(find_tab(app(), idle)->webview) << "the timed discard takes the tab";
  EXPECT_EQ(find_tab(app(), idle)->url, "https://idle.test/page");
  EXPECT_TRUE(find_tab(app(), sound)->webview) << "a tab playing sound stays awake";
  EXPECT_EQ(app().store.settings.ms_evicted_total, 1u);
}

TEST_F(HousekeepingTest, ATabLeftBeforeItSettledSettlesInTheBackground) {
  const auto left = open_tab("https://left.test/");
  open_tab("https://front.test/");  // within the settling time
  Tab& t = *find_tab(app(), left);
  // Only loading is cleared; settling has to end through the pass, although this tab is no longer
  // the active one. Otherwise it would go on counting as loading and be kept awake.
  t.loading = false;
  ASSERT_TRUE(t.settling);
  clock.advance(1s);
  housekeeping_pass(app());
  EXPECT_FALSE(find_tab(app(), left)->settling);
  EXPECT_NE(tabs::keep_awake_reason(app(), 0), "загружается");
}

TEST_F(HousekeepingTest, TheMonitorShowsEachPagesMemoryFromItsProcess) {
  auto figures = std::make_unique<platform::system::fake::FakeFigures>();
  figures->set_usage(4242, {64ull << 20, 1});
  app().system.figures = std::move(figures);
  app().store.settings.tab_metrics = true;
  const auto view = open_tab("https://heavy.test/");
  app().ui.open_panel = "monitor";  // opening a tab closes panels
  // Set by hand to match the process given usage above: 64 << 20 bytes are shown as 64 MB.
  find_tab(app(), view)->webview_pid = 4242;
  clock.advance(3s);
  housekeeping_pass(app());
  EXPECT_EQ(find_tab(app(), view)->heap_mb, 64);
  // With a figure from the process, the page must not be sent a script that measures its memory as
  // well.
  EXPECT_TRUE(tab_record(view).scripts.empty() ||
              tab_record(view).scripts.back().source.find("performance.memory") == std::string::npos);
}

TEST(SaverMinutes, ModesLevelsAndEnergyHalving) {
  // Zeros in "custom" still give 1 and 1, so the minutes do not drop to nothing there. Under
  // "auto" the last input turns {3, 20, 2} into {1, 5, 3}, while an unknown mode gives zeros even
  // with it set.
  struct Case {
    SaverInputs in;
    SaverMinutes want;
  } cases[] = {
      {{"max", 0, 0, 50, 3, false}, {2, 10, 0}},
      {{"balanced", 0, 0, 50, 3, false}, {5, 30, 0}},
      {{"moderate", 0, 0, 50, 3, false}, {10, 60, 0}},
      {{"custom", 0, 0, 50, 3, false}, {1, 1, 0}},
      {{"auto", 0, 0, 12, 10, false}, {3, 20, 2}},
      {{"auto", 0, 0, 12, 10, true}, {1, 5, 3}},
      {{"auto", 0, 0, 50, 30, false}, {5, 30, 1}},
      {{"auto", 0, 0, 50, 3, false}, {0, 0, 0}},
      {{"other", 0, 0, 1, 3, true}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const SaverMinutes got = saver_minutes(c.in);
    EXPECT_EQ(got.freeze, c.want.freeze) << c.in.mode << " " << c.in.free_pct;
    EXPECT_EQ(got.discard, c.want.discard) << c.in.mode << " " << c.in.free_pct;
    EXPECT_EQ(got.level, c.want.level) << c.in.mode << " " << c.in.free_pct;
  }
}

}  // namespace
}  // namespace lumra::app::test
