/*
 * Drives the tab commands through the dispatcher: opening, closing, cycling, restoring, unloading,
 * muting, site exceptions and ending a renderer. A message either changes the shared tab list or
 * is refused, and the user learns the outcome from the host's status text. Many tests therefore
 * check three things together: the list, the status and the number of saves. Save counts are
 * compared with a value read just before the command, since opening tabs may save as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_chrome/chrome_fixture.hpp"

namespace lumra::app::chrome::test {
namespace {

using TabCommands = ChromeFixture;

TEST_F(TabCommands, NewTabFollowsTheActiveTabsPrivacy) {
  send(R"({"cmd": "newTab", "url": "https://a.test/"})");
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_FALSE(state.list[0].is_private);
  send(R"({"cmd": "newIncognito"})");
  ASSERT_EQ(state.list.size(), 2u);
  EXPECT_TRUE(state.list[1].is_private);
  // With no privacy given, the new tab copies the active one, here the private tab just opened.
  send(R"({"cmd": "newTab"})");
  ASSERT_EQ(state.list.size(), 3u);
  EXPECT_TRUE(state.list[2].is_private);
  EXPECT_EQ(state.active, 2u);
}

TEST_F(TabCommands, CloseTabWithoutAUsableIdClosesTheActiveTab) {
  open("https://a.test/");
  open("https://b.test/");
  open("https://c.test/");
  // The middle tab is made active, so closing "the active tab" differs from closing the last one.
  send(R"({"cmd": "selectTab", "id": )" + id_text(1) + "}");
  ASSERT_EQ(state.active, 1u);
  // A negative id is not a count and closeTab's id is optional, so it counts as absent: b, the
  // active tab, closes and a and c stay.
  send(R"({"cmd": "closeTab", "id": -1})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.test/", "https://c.test/"}));
  send(R"({"cmd": "closeTab", "id": "7"})");
  EXPECT_EQ(state.list.size(), 1u);
  // Dropped: a required id that is not a count.
  send(R"({"cmd": "selectTab", "id": "1"})");
  EXPECT_EQ(state.list.size(), 1u);
}

TEST_F(TabCommands, CycleTabWrapsBothWays) {
  open("https://a.test/");
  open("https://b.test/");
  open("https://c.test/");
  send(R"({"cmd": "selectTab", "id": )" + id_text(0) + "}");
  // One step back from index 0 wraps to index 2, the last of three.
  send(R"({"cmd": "cycleTab", "delta": -1})");
  EXPECT_EQ(state.active, 2u);
  send(R"({"cmd": "cycleTab", "delta": 2.5})");  // a fraction: the default step 1
  EXPECT_EQ(state.active, 0u);
  // 7 is 1 modulo 3, so the step from index 0 ends at 1.
  send(R"({"cmd": "cycleTab", "delta": 7})");
  EXPECT_EQ(state.active, 1u);
  send(R"({"cmd": "cycleTab", "delta": -9223372036854775808})");
  EXPECT_EQ(state.active, 2u);  // -2^63 is 1 modulo 3: one step on from index 1, no overflow
}

TEST_F(TabCommands, BackAndForwardReachTheFocusedViewAndPushEvenWithoutOne) {
  open("https://a.test/");
  // Counted after open(), so that only the two commands add to it.
  const int before = host->pushes;
  send(R"({"cmd": "back"})");
  send(R"({"cmd": "forward"})");
  const auto& calls = record_of(state.list[0]).calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "back"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "forward"), calls.end());
  EXPECT_EQ(host->pushes, before + 2);
  // With no tab at all, back has no view to reach but still pushes the state to the UI once.
  state.list.clear();
  send(R"({"cmd": "back"})");
  EXPECT_EQ(host->pushes, before + 3);
}

TEST_F(TabCommands, RestoreSessionTakesTheRescueListAndReplacesOneBlankTab) {
  open(std::nullopt);  // the new-tab page start-up opens after an unclean exit
  // Three saved entries, the last without an address. It is skipped, and index 1 still points at
  // b.
  env.rescue_value.tabs = {{.url = "https://a.test/"}, {.url = "https://b.test/"}, {.url = ""}};
  env.rescue_value.active = 1;
  env.rescue_value.unanswered = true;
  host->panel = "recovered";
  const int saves = host->saves;
  send(R"({"cmd": "restoreSession"})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
  // Answered: the restored tabs are saved as the session from now on.
  EXPECT_FALSE(env.rescue_value.unanswered);
  // Only a rise is required, not an exact number of saves.
  EXPECT_GT(host->saves, saves);
  EXPECT_EQ(state.active, 1u);
  EXPECT_TRUE(env.rescue_value.tabs.empty());
  EXPECT_FALSE(host->panel);
  EXPECT_EQ(host->status, "Восстановлено вкладок: 2.");  // the entry without an address is not counted
  // Only the active one is woken.
  EXPECT_FALSE(state.list[0].webview);
  EXPECT_TRUE(state.list[1].webview);
}

TEST_F(TabCommands, RestoreSessionFallsBackToTheStoredSessionBesideAPinnedBlankTab) {
  open(std::nullopt);
  // Pinning protects the blank tab: unpinned it would be replaced, as in the test above, but here
  // it stays in front of the restored one.
  state.list[0].pinned = true;
  // The rescue list is empty, so the stored session is the source.
  env.store_value.session = {{.url = "https://s.test/"}};
  send(R"({"cmd": "restoreSession"})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"lumra://newtab", "https://s.test/"}));
  EXPECT_EQ(env.store_value.session.size(), 1u);  // a copy was restored
}

TEST_F(TabCommands, RestoreSessionReportsEmptyAndUnrestorableSources) {
  send(R"({"cmd": "restoreSession"})");
  EXPECT_EQ(host->status, "Сессия пуста.");
  // An empty source leaves the strip alone; no blank tab is opened.
  EXPECT_TRUE(state.list.empty());
  // The source has an entry, but none with an address. That is reported differently, and a new-tab
  // page is opened so that the strip is not empty.
  env.store_value.session = {{.url = ""}};
  send(R"({"cmd": "restoreSession"})");
  EXPECT_EQ(host->status, "Не удалось восстановить сессию: снимок пуст.");
  EXPECT_EQ(urls(), (std::vector<std::string>{"lumra://newtab"}));
}

TEST_F(TabCommands, UnloadingCommandsReportWhatTheyCouldDo) {
  open("https://a.test/");
  open("https://b.test/");
  // An open tab menu, to show that the command closes it even when it unloads nothing.
  state.layout.tab_menu = state.list[0].id;
  const int saves = host->saves;
  send(R"({"cmd": "discardOthers", "id": )" + id_text(1) + "}");
  // The tabs are as open() left them, without the preparation the two tests below make, so none
  // may be unloaded.
  EXPECT_EQ(host->status, "Выгружено вкладок: 0.");
  EXPECT_FALSE(state.layout.tab_menu);
  // Nothing was unloaded, so nothing is saved.
  EXPECT_EQ(host->saves, saves);
  send(R"({"cmd": "msDiscardAll"})");
  EXPECT_EQ(host->status, "Выгружено вкладок: 0.");
}

TEST_F(TabCommands, UnloadingATabRunsTheRealOperationAndNamesTheReason) {
  open("https://a.test/");
  open("https://b.test/");
  // Loading or settling would be a reason of its own to refuse, so both are cleared to let the
  // reason under test show.
  for (auto& tab : state.list) tab.loading = tab.settling = false;
  send(R"({"cmd": "discardTab", "id": )" + id_text(1) + "}");
  EXPECT_EQ(host->status, "Нельзя выгрузить: активная.");
  // The background tab passes the active check, so playing media is now what holds it back.
  state.list[0].media_playing = true;
  send(R"({"cmd": "discardTab", "id": )" + id_text(0) + "}");
  EXPECT_EQ(host->status, "Нельзя выгрузить: играет видео.");
  EXPECT_TRUE(state.list[0].webview);

  state.list[0].media_playing = false;
  const int saves = host->saves;
  send(R"({"cmd": "discardTab", "id": )" + id_text(0) + "}");
  EXPECT_EQ(host->status, "Вкладка выгружена для экономии памяти.");
  // Unloading drops the view, but the tab itself keeps its place in the strip.
  EXPECT_FALSE(state.list[0].webview);
  EXPECT_EQ(host->saves, saves + 1);
}

TEST_F(TabCommands, UnloadingAllCountsTheProbedTabs) {
  open("https://a.test/");
  open("https://b.test/");
  open("https://c.test/");
  for (auto& tab : state.list) {
    tab.loading = tab.settling = false;
    // Here each tab also gets a fresh probe time; unloading in bulk is tested with tabs whose page
    // state has just been read.
    tab.probed_at = clock.monotonic();
  }
  const int saves = host->saves;
  send(R"({"cmd": "msDiscardAll"})");
  // Three tabs less the active one, and a single save for the whole batch.
  EXPECT_EQ(host->status, "Выгружено вкладок: 2.");
  EXPECT_EQ(host->saves, saves + 1);
  EXPECT_TRUE(state.list[2].webview) << "the active tab stays";
}

TEST_F(TabCommands, MuteSwitchesTheViewAndTheRecordOfAnAwakeTab) {
  open("https://a.test/");
  open("https://b.test/");
  send(R"({"cmd": "muteTab", "id": )" + id_text(0) + "}");
  EXPECT_TRUE(state.list[0].muted);
  // The tab's flag and the fake view's record must agree, so both are checked after each switch.
  EXPECT_TRUE(record_of(state.list[0]).muted);
  EXPECT_EQ(host->status, "Звук вкладки выключен.");
  send(R"({"cmd": "muteTab", "id": )" + id_text(0) + "}");
  EXPECT_FALSE(state.list[0].muted);
  EXPECT_FALSE(record_of(state.list[0]).muted);
  EXPECT_EQ(host->status, "Звук вкладки включён.");
  // Dropping the view puts the tab to sleep. The command then refuses, and the flag must not
  // change without a view to match it.
  state.list[0].webview.reset();
  send(R"({"cmd": "muteTab", "id": )" + id_text(0) + "}");
  EXPECT_EQ(host->status, "Вкладка спит. Открой её и повтори.");
  EXPECT_FALSE(state.list[0].muted);
}

TEST_F(TabCommands, SiteExceptionKeepsASortedListAndSkipsHostlessPages) {
  open("https://b.test/x");
  open("https://a.test/y");
  // The list starts with c; a is added, then b, so the sorted result cannot come from adding at
  // the end.
  env.store_value.settings.ms_exceptions = {"c.test"};
  send(R"({"cmd": "msExceptionTab", "id": )" + id_text(1) + "}");
  send(R"({"cmd": "msExceptionTab", "id": )" + id_text(0) + "}");
  // The same site again: no second entry appears, but the store is still saved, which makes three
  // saves.
  send(R"({"cmd": "msExceptionTab", "id": )" + id_text(0) + "}");
  EXPECT_EQ(env.store_value.settings.ms_exceptions, (std::vector<std::string>{"a.test", "b.test", "c.test"}));
  EXPECT_EQ(env.store_saves, 3);
  EXPECT_EQ(host->status, "b.test всегда активен: вкладка не будет выгружаться.");
  host->status.clear();
  open(std::nullopt);
  // The new-tab page has no host, so the command changes neither the status nor the store.
  send(R"({"cmd": "msExceptionTab", "id": )" + id_text(2) + "}");
  EXPECT_EQ(host->status, "");
  EXPECT_EQ(env.store_saves, 3);
}

TEST_F(TabCommands, KillTabProcessEndsTheRendererOrReloads) {
  open("https://a.test/");
  open("https://b.test/");
  // The fake view reports this process id, and the status text repeats it.
  record_of(state.list[1]).process_id = 4242;
  send(R"({"cmd": "killTabProcess", "id": )" + id_text(1) + "}");
  EXPECT_EQ(host->status, "Процесс вкладки (pid 4242) завершён.");
  EXPECT_EQ(record_of(state.list[1]).calls.back(), "terminate");
  // With no process id there is nothing to end, so the tab is reloaded instead.
  record_of(state.list[0]).process_id.reset();
  send(R"({"cmd": "killTabProcess", "id": )" + id_text(0) + "}");
  EXPECT_EQ(host->status, "Вкладка перезагружена.");
  send(R"({"cmd": "killTabProcess", "id": 999})");
  EXPECT_EQ(host->status, "Вкладка не найдена.");
  state.list[0].webview.reset();
  send(R"({"cmd": "killTabProcess", "id": )" + id_text(0) + "}");
  EXPECT_EQ(host->status, "Вкладка уже выгружена — откроется при выборе.");
}

TEST_F(TabCommands, RecommendedModeGoesThroughTheSetting) {
  send(R"({"cmd": "msApplyRec"})");
  ASSERT_EQ(env.settings_applied.size(), 1u);
  // The value is JSON text, so the quotes are part of it; the mode goes through apply_setting and
  // not straight into the store.
  EXPECT_EQ(env.settings_applied[0], (std::pair<std::string, std::string>{"memorySaverMode", "\"balanced\""}));
  EXPECT_EQ(host->status, "Рекомендуемый режим применён.");
}

TEST_F(TabCommands, QuitPostsTheQuitEvent) {
  send(R"({"cmd": "quit"})");
  const auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  // Quitting is left to whoever reads the event; the command itself just posts it.
  EXPECT_TRUE(std::holds_alternative<QuitRequested>(events[0]));
}

}  // namespace
}  // namespace lumra::app::chrome::test
