// The backup panel and the sync button in the running program, driven by
// real clicks: the switches reach the settings, an export with nothing
// chosen says so, a sync writes the file into the chosen folder, the
// window answers clicks while a large sync runs, and a profile of 20,000
// synced bookmarks shows them a page at a time after a restart.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
class BackupSyncE2e : public UiSession {
 protected:
  // Opens the settings, narrows them to the sync rows (so the button stands
  // in view without scrolling) and presses "Синхронизировать".
  void press_sync(testing::LumraProcess& p) {
    ASSERT_TRUE(press(p, testid("menu")));
    ASSERT_TRUE(wait_ui(p, shown(testid("menu-settings"))));
    ASSERT_TRUE(press(p, testid("menu-settings")));
    ASSERT_TRUE(eventually(p, [](const json& s) { return s["open_panel"] == "settings"; }));
    ASSERT_TRUE(wait_ui(p, shown("[data-panel=settings] input.search")));
    ASSERT_EQ(ui(p, "(function(){const s=document.querySelector('[data-panel=settings] input.search');"
                    "s.value='Синхронизировать';s.dispatchEvent(new Event('input',{bubbles:true}));return true;})()"),
              true);
    const std::string button = "[data-panel=settings] button[data-cmd=syncNow]";
    ASSERT_TRUE(wait_ui(p, shown(button)));
    ASSERT_TRUE(press(p, button));
  }
};

TEST_F(BackupSyncE2e, TheBackupPanelsSwitchesChooseWhatAnExportTakes) {
  auto p = start();
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-backup"))));
  ASSERT_TRUE(press(*p, testid("menu-backup")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "backup"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("backup-bkReplace"))));

  ASSERT_TRUE(press(*p, testid("backup-bkReplace")));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["bkReplace"] == true; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-panel=backup]').textContent.includes('старые данные будут заменены')"));

  for (const char* key : {"bkBookmarks", "bkSettings", "bkHistory", "bkSession", "bkSpaces", "bkSets"}) {
    const std::string name = key;
    ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=backup-" + name + "]').classList.contains('on')"));
    ASSERT_TRUE(press(*p, testid("backup-" + name)));
    ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["view_model"][name] == false; })) << name;
  }
  ASSERT_TRUE(press(*p, testid("backup-export")));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Отметь хотя бы один пункт для копии."; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-panel=backup] [data-testid=import-status]')?.textContent === "
                          "'Отметь хотя бы один пункт для копии.'"));
  finish(*p);
}

TEST_F(BackupSyncE2e, TheSyncButtonWritesTheSyncFileIntoTheChosenFolder) {
  testing::TempDir folder;
  prepare_settings({{"sync_folder", folder.path().string()}});
  auto p = start();
  press_sync(*p);
  const std::string path = (folder / "lumra-sync.json").string();
  EXPECT_TRUE(eventually(*p, [&](const json& s) {
    return s["status"] == "Синхронизировано: +0 закладок, +0 записей истории. Файл: " + path;
  }));
  ASSERT_TRUE(fs::exists(path));
  const json file = json::parse(testing::read_file(path), nullptr, false);
  ASSERT_FALSE(file.is_discarded());
  EXPECT_EQ(file["app"], "LUMRA");
  EXPECT_EQ(file["version"], 1);
  finish(*p);
}

// A sync file from another installation holding `count` bookmarks.
std::string sync_file_text(std::size_t count) {
  std::string text = R"({"app":"LUMRA","version":1,"updated":1,"bookmarks":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"url":"https://site)" + std::to_string(i) + R"(.example/","title":"Закладка )" + std::to_string(i) + "\"}";
  }
  return text + R"(],"history":[]})";
}

// Half the size that once held the window for minutes: the sync's thread
// still takes seconds to read and merge it, and the bar once made a button
// for each.
constexpr std::size_t kLargeSync = 100'000;

TEST_F(BackupSyncE2e, TheWindowAnswersClicksWhileALargeSyncRunsAndDrawsTheBarAfterIt) {
  testing::TempDir folder;
  testing::write_file(folder / "lumra-sync.json", sync_file_text(kLargeSync));
  prepare_settings({{"sync_folder", folder.path().string()}});
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));
  press_sync(*p);
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["import_running"] == true; }));

  // A new tab by a real click, in the core and drawn in the strip, while the
  // sync's thread still works: the status says how far it got meanwhile.
  ASSERT_TRUE(press(*p, testid("new-tab")));
  const json opened = wait_state(*p, [](const json& s) { return s["tabs"].size() == 2; });
  ASSERT_EQ(opened["tabs"].size(), 2u);
  EXPECT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=tab]').length===2"));
  const std::regex running("^Синхронизация(…|: [0-9]+ из " + std::to_string(kLargeSync) + "…)$");
  const json during = state(*p);
  ASSERT_EQ(during["import_running"], true) << "the sync ended before the click could show anything";
  EXPECT_TRUE(std::regex_match(during["status"].get<std::string>(), running)) << during["status"];

  // The end, however long the loaded machine takes for it.
  const std::string done = "Синхронизировано: +" + std::to_string(kLargeSync) +
                           " закладок, +0 записей истории. Файл: " + (folder / "lumra-sync.json").string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  json last = state(*p);
  while (std::regex_match(last["status"].get<std::string>(), running) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    last = state(*p);
  }
  ASSERT_EQ(last["status"], done);

  // The bar shows the first bookmarks and keeps the rest for its overflow
  // menu rather than drawing all of them. The page takes in the whole list
  // once, which on a loaded machine is the slow step: it gets the sync's limit.
  const std::string bar_drawn =
      "(function(){const b=document.querySelectorAll('[data-testid=bookmarks-bar] [data-testid=bookmark]');"
      "return b.length>0&&b.length<500&&b[0].dataset.url==='https://site0.example/'&&!b[0].hidden;})()";
  const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (ui(*p, bar_drawn) != true && std::chrono::steady_clock::now() < drawn_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(ui(*p, bar_drawn), true) << ui(*p, "document.querySelectorAll('[data-testid=bookmark]').length");
  // Its overflow menu lists a screenful and leads to the panel, which draws
  // a page of rows and offers the next.
  ASSERT_TRUE(press(*p, "[data-testid=bookmarks-bar] .bm-more"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("bookmarks-all"))));
  EXPECT_LE(ui(*p, "document.querySelectorAll('.menu .menu-item').length").get<int>(), 201);
  ASSERT_TRUE(press(*p, testid("bookmarks-all")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "bookmarks"; }));
  EXPECT_TRUE(wait_ui(*p, "(function(){const p=document.querySelector('[data-panel=bookmarks]');return !!p&&"
                          "p.querySelectorAll('.row.link').length===100&&!!p.querySelector('[data-testid=bookmarks-more]');})()"));
  ASSERT_TRUE(press(*p, testid("new-tab")));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 3; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=tab]').length===3"));
  finish(*p);
}

// Rows of the bookmarks panel drawn now.
const std::string kPanelRows = "document.querySelectorAll('[data-panel=bookmarks] .row.link').length";

TEST_F(BackupSyncE2e, TwentyThousandSyncedBookmarksComeAPageAtATimeAfterARestart) {
  LocalSite site;
  constexpr int kCount = 20'000;
  std::string text = R"({"app":"LUMRA","version":1,"updated":1,"bookmarks":[)";
  for (int i = 0; i < kCount; ++i) {
    if (i > 0) text += ',';
    text += R"({"url":")" + site.url("b" + std::to_string(i)) + R"(","title":"Mark )" + std::to_string(i) + "\"}";
  }
  text += R"(],"history":[]})";
  testing::TempDir folder;
  testing::write_file(folder / "lumra-sync.json", text);
  prepare_settings({{"sync_folder", folder.path().string()}});
  {
    auto p = start();
    press_sync(*p);
    const std::string done = "Синхронизировано: +" + std::to_string(kCount) +
                             " закладок, +0 записей истории. Файл: " + (folder / "lumra-sync.json").string();
    ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["status"] == done; }));
    finish(*p);
  }

  // The profile starts again with its 20,000 bookmarks: the bar shows its
  // share and the overflow menu counts them all.
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, "(function(){const b=document.querySelectorAll('[data-testid=bookmarks-bar] [data-testid=bookmark]');"
                          "return b.length>0&&b.length<=200&&b[0].dataset.url===" + json(site.url("b0")).dump() + ";})()"));
  ASSERT_TRUE(press(*p, "[data-testid=bookmarks-bar] .bm-more"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("bookmarks-all"))));
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=bookmarks-all]').textContent.includes('Все закладки (20000)')"), true);
  ASSERT_TRUE(press(*p, testid("bookmarks-all")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "bookmarks"; }));
  ASSERT_TRUE(wait_ui(*p, kPanelRows + "===100"));

  // The wheel down the list brings the next pages as their end comes near.
  // (A page landing while the pointer heads for "Показать ещё" once put a
  // row under the click and opened it; that row now takes no click.)
  const json list_at = ui(*p, "(function(){const r=document.querySelector('[data-testid=bookmarks-list]')"
                              ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()");
  ASSERT_TRUE(list_at.is_array());
  for (int i = 0; i < 2000 && ui(*p, kPanelRows + ">=300") != true; ++i) {
    ASSERT_TRUE(x_server().click(list_at[0].get<double>(), list_at[1].get<double>(), 5));
  }
  ASSERT_TRUE(wait_ui(*p, kPanelRows + ">=300&&" + kPanelRows + "%100===0")) << ui(*p, kPanelRows);
  ASSERT_EQ(state(*p)["open_panel"], "bookmarks");

  // The search typed into the panel is the program's: it finds bookmarks far
  // past the pages drawn ("Mark 1999" and "Mark 19990" to "Mark 19999").
  ASSERT_TRUE(press(*p, "[data-panel=bookmarks] input.search"));
  keys("Mark 1999");
  ASSERT_TRUE(wait_ui(*p, kPanelRows + "===11"));
  // A found row opens in the tab by a click.
  const std::string found = site.url("b19995");
  ASSERT_TRUE(press(*p, "[data-panel=bookmarks] .row.link[title=" + json(found).dump() + "]"));
  EXPECT_TRUE(eventually(*p, [&](const json& s) {
    for (const auto& tab : s["tabs"])
      if (tab["url"] == found) return true;
    return false;
  }));

  // The window still answers a click.
  ASSERT_TRUE(press(*p, testid("new-tab")));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2; }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
