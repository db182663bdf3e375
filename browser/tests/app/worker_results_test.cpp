/*
 * Hands finished worker results to handle_app_event as ready-made events and checks what each
 * leaves in the App's state, its status text and the scripts sent to the UI page. The tests set
 * the busy flags and pending counters themselves, then deliver the result that should clear them.
 * Within a test the events go to one App in sequence, so later expectations lean on what earlier
 * events left behind.
 */
#include <gtest/gtest.h>

#include "app/hub.hpp"
#include "app_fixture.hpp"

namespace lumra::app::test {
namespace {

class WorkerResultsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
};

TEST_F(WorkerResultsTest, SiteUsageSortsTheLastResultLargestFirstAndDropsEmptySites) {
  // Three results are outstanding, so the scan flag must stay up through the first two and drop
  // with the third.
  app().protection.site_usage_pending = 3;
  app().protection.site_usage_scanning = true;
  handle_app_event(app(), SiteUsage{"c", 0});
  handle_app_event(app(), SiteUsage{"b", 10});
  EXPECT_TRUE(app().protection.site_usage_scanning);
  handle_app_event(app(), SiteUsage{"a", 10});
  EXPECT_FALSE(app().protection.site_usage_scanning);
  // "c" is left out for its zero size. The two sites of 10 arrived as b, a and are listed as a, b,
  // so equal sizes do not fall back on the order of arrival.
  EXPECT_EQ(app().protection.site_usage, (std::vector<SiteUsageRow>{{"a", 10}, {"b", 10}}));
  EXPECT_EQ(app().status, "Подсчёт места сайтов готов.");

  app().protection.site_usage.clear();
  app().protection.site_usage_pending = 1;
  // The single outstanding result has size zero, so the scan ends with no rows and takes the other
  // status text.
  handle_app_event(app(), SiteUsage{"z", 0});
  EXPECT_EQ(app().status, "Сайты не занимают заметного места.");
}

TEST_F(WorkerResultsTest, WarpConnectedTwiceKeepsTheFirstInstant) {
  handle_app_event(app(), WarpStatus{"Connected", ""});
  const auto since = app().net.vpn.warp_since;
  ASSERT_TRUE(since.has_value());
  // Without this step the second "Connected" would carry the same clock reading, and a handler
  // that restarted the instant would still pass.
  clock.advance(std::chrono::seconds(5));
  handle_app_event(app(), WarpStatus{"Connected", ""});
  EXPECT_EQ(app().net.vpn.warp_since, since);
  // Any connection time is dropped with the error, so a later connect starts from a fresh instant.
  handle_app_event(app(), WarpStatus{"Error", "daemon down"});
  EXPECT_FALSE(app().net.vpn.warp_since.has_value());
  EXPECT_EQ(app().net.vpn.warp_error, "daemon down");
}

TEST_F(WorkerResultsTest, LosingWarpOnTheWarpRouteIsTheKillSwitch) {
  app().net.vpn.route = "warp";
  app().net.vpn.busy = true;
  // An empty proxy means WARP has gone. The route must stay "warp": switching it to a direct one
  // would let traffic out past the kill switch. The busy flag still has to fall.
  handle_app_event(app(), WarpProxy{std::nullopt});
  EXPECT_EQ(app().net.vpn.route, "warp");
  EXPECT_FALSE(app().net.vpn.busy);
  EXPECT_EQ(app().status, "WARP отключён. Трафик не идёт напрямую (kill switch).");
}

TEST_F(WorkerResultsTest, TheAiHistoryKeepsFortyMessagesAndAnEmptyLabelKeepsTheOldOne) {
  for (int i = 0; i < 41; ++i) {
    // Just the first reply brings a label; the forty after it bring an empty one, which must not
    // wipe the label already shown.
    handle_app_event(app(), AiReply{AiAnswer{"ответ " + std::to_string(i), i == 0 ? "Модель" : ""}});
  }
  ASSERT_EQ(app().ai.history.size(), 40u);
  // Replies 0 to 40 make 41 messages, so the oldest, "ответ 0", falls off the front.
  EXPECT_EQ(app().ai.history.front().content, "ответ 1");
  EXPECT_EQ(app().ai.model_label, "Модель");
  EXPECT_EQ(app().status, "LUMRA AI ответил.");
  handle_app_event(app(), AiReply{std::unexpected(std::string("нет сети"))});
  EXPECT_EQ(app().ai.error, "нет сети");
}

TEST_F(WorkerResultsTest, PageTextIsCutToTwelveThousandCharactersAndCountedWhole) {
  std::string text;
  for (int i = 0; i < 12001; ++i) text += "ж";
  handle_app_event(app(), PageText{"  " + text + "\n"});
  // "ж" takes two bytes in UTF-8, so 12000 characters are 24000 bytes. A cut counted in bytes
  // would keep half the text and could split a character.
  EXPECT_EQ(app().ai.page_context->size(), 12000u * 2);
  // The count is taken before the cut but after trimming: the two leading spaces and the line
  // break are not among the 12001.
  EXPECT_EQ(app().status, "Контекст страницы: 12001 символов. Он уйдёт только со следующим вопросом.");
  // Text that trims to nothing is reported as an error instead of becoming an empty context.
  handle_app_event(app(), PageText{" \n "});
  EXPECT_EQ(app().ai.error, "На странице нет текста, который можно взять.");
}

TEST_F(WorkerResultsTest, AnUpdateThatIsNotNewerReplacesTheOutcomeButNotTheStatus) {
  app().update.checking = true;
  app().status = "прежний";
  // The tag may carry a leading "v". This release does not count as newer, so the check ends
  // without touching the status.
  handle_app_event(app(), UpdateAvailable{ReleaseInfo{"v1.3.2", "LUMRA", "", "", std::nullopt, 0}});
  EXPECT_FALSE(app().update.checking);
  EXPECT_EQ(app().status, "прежний");
  // The outcome has two layers: the outer value says a check has finished, the inner one whether
  // it brought a release or an error.
  ASSERT_TRUE(app().update.update.has_value());
  handle_app_event(app(), UpdateAvailable{ReleaseInfo{"1.4.0", "LUMRA", "", "", std::nullopt, 0}});
  EXPECT_EQ(app().status, "Доступна новая версия 1.4.0.");
  handle_app_event(app(), UpdateAvailable{std::unexpected(std::string("релизы ещё не опубликованы"))});
  EXPECT_EQ(app().status, "Доступна новая версия 1.4.0.");
  // The failed check replaces the stored release with its error, although the status still names
  // 1.4.0.
  EXPECT_FALSE(app().update.update->has_value());
}

TEST_F(WorkerResultsTest, BreachRulesAndTogglesClearTheirRunningFlags) {
  app().passwords.breach_busy = true;
  handle_app_event(app(), BreachResult{std::vector<BreachEntry>{{1, 3}, {2, 1}}});
  EXPECT_FALSE(app().passwords.breach_busy);
  // The status counts entries, not the numbers inside them: two entries, though 3 and 1 add up to
  // 4.
  EXPECT_EQ(app().status, "Проверка утечек: найдено 2 паролей в известных утечках.");
  app().protection.rules_updating = true;
  handle_app_event(app(), RulesResult{std::unexpected(std::string("404"))});
  EXPECT_FALSE(app().protection.rules_updating);
  EXPECT_EQ(app().protection.rules_status, "404");
  EXPECT_EQ(app().status, "Правила не обновлены: 404");
  // The daily check at start fails quietly: the panel keeps its error.
  app().status.clear();
  // The earlier result already lowered rules_updating, so this failure arrives with no update
  // marked as running and leaves the status empty.
  handle_app_event(app(), RulesResult{std::unexpected(std::string("нет связи"))});
  EXPECT_EQ(app().protection.rules_status, "нет связи");
  EXPECT_EQ(app().status, "");
  app().net.vpn.warp_busy = true;
  handle_app_event(app(), WarpToggled{std::unexpected(std::string("нет клиента"))});
  EXPECT_FALSE(app().net.vpn.warp_busy);
  EXPECT_EQ(app().net.vpn.warp_error, "нет клиента");
}

TEST_F(WorkerResultsTest, InstallResultsReachTheUiPageAsJson) {
  // The message is passed as a JSON string literal. Its quotes must be escaped, or they would end
  // the literal early and break the script.
  handle_app_event(app(), InstallPrompt{std::unexpected(std::string("ошибка \"кавычки\""))});
  EXPECT_EQ(ui_record().scripts.back().source,
            R"(window.usInstallError && window.usInstallError("ошибка \"кавычки\"");)");
  handle_app_event(app(), InstallPrompt{InstallCandidate{CatalogScript{"1", "S", ""}, R"({"name":"S"})"}});
  EXPECT_EQ(app().scripts.install_counter, 1u);
  ASSERT_EQ(app().scripts.install_prompts.size(), 1u);
  const std::string id = app().scripts.install_prompts.begin()->first;
  EXPECT_EQ(id.size(), 32u);  // random, not the clock and a counter
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The candidate's own JSON gains a token equal to the key of the stored prompt, which ties the
  // page's prompt to its entry in install_prompts.
  EXPECT_EQ(ui_record().scripts.back().source,
            "window.usInstallPrompt && window.usInstallPrompt({\"name\":\"S\",\"token\":\"" + id + "\"});");
  handle_app_event(app(), CatalogRefreshed{std::uint64_t{0}});
  EXPECT_EQ(app().status, "Каталог обновлён: новых скриптов нет.");
  handle_app_event(app(), InstallDone{std::string("Скрипт")});
  EXPECT_EQ(app().status, "Скрипт «Скрипт» установлен.");
  EXPECT_EQ(ui_record().scripts.back().source,
            R"(window.usInstallDone && window.usInstallDone({"name":"Скрипт","ok":true});)");
}

TEST_F(WorkerResultsTest, AFetchedScriptForAnotherTabIsDropped) {
  const auto view = open_tab("https://s.test/x.user.js");
  app().scripts.pending_installs["t"] = PendingInstall{.token = "t", .url = "https://s.test/x.user.js", .tab = view};
  const auto pushes = app().ui.pushes;
  // The first result has the right token but the wrong tab, the second the right tab but an
  // unknown token. Neither may cause a push.
  handle_app_event(app(), ScriptFetched{"t", view + 1, 0, std::string("// src")});
  handle_app_event(app(), ScriptFetched{"other", view, 0, std::string("// src")});
  EXPECT_EQ(app().ui.pushes, pushes);
  // One byte over the limit of 8388608. Token and tab both match here, so the result is taken up
  // and the install is marked failed.
  handle_app_event(app(), ScriptFetched{"t", view, 0, std::string(8 * 1024 * 1024 + 1, 'x')});
  EXPECT_GT(app().ui.pushes, pushes);
  EXPECT_EQ(app().scripts.pending_installs["t"].phase, userscripts::InstallPhase::failed);
  EXPECT_EQ(app().scripts.pending_installs["t"].error, "Скрипт слишком большой (больше 8 МБ).");
}

}  // namespace
}  // namespace lumra::app::test
