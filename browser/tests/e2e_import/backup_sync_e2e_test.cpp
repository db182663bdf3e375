// The backup panel and the sync button in the running program, driven by
// real clicks: the switches reach the settings, an export with nothing
// chosen says so, and a sync writes the file into the chosen folder.
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace lumra::e2e
