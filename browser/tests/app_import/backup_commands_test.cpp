// The backup panel's two commands through the App's one handler, with the
// save and open dialogs answered by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "import/backup_file.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"
#include "storage/profile_paths.hpp"
#include "platform/system/fake/fake_system.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::write_file;

// Each test gets a new App on fake system services. What the user would pick in a file dialog is
// queued in dialogs->answers before the command is sent; with nothing queued, the dialog counts as
// cancelled.
class BackupCommands : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto fake = platform::system::fake::make_fake_system();
    // Copied out before the services move into the App, so that the test can go on queuing answers
    // and reading the recorded requests.
    dialogs = fake.dialogs;
    make_app({.system = std::move(fake.services)});
  }
  // An import runs on its own thread: its result is waited for.
  void send(const std::string& cmd) {
    commands::handle_chrome_command(app(), json{{"cmd", cmd}}.dump());
    finish_import();
  }
  void import_file(const fs::path& path) {
    // The answer has to be in the queue before the command runs, because the command asks for the
    // file at once.
    dialogs->answers.push_back(path);
    send("backupImport");
  }

  TempDir dir;
  platform::system::fake::FakeFileDialogs* dialogs = nullptr;
};

TEST_F(BackupCommands, ExportWritesTheChosenSectionsAndMergingItBackAddsNothing) {
  auto& s = app().store.settings;
  // With no section chosen the command stops before it asks for a file, so no save request is
  // recorded.
  s.backup_bookmarks = s.backup_settings = s.backup_history = s.backup_session = s.backup_spaces = s.backup_sets = false;
  send("backupExport");
  EXPECT_EQ(app().status, "Отметь хотя бы один пункт для копии.");
  EXPECT_TRUE(dialogs->save_requests.empty());

  // The session stays off on purpose: the file written later must then hold no session at all.
  // This first attempt has no queued answer and ends as a cancelled dialog.
  s.backup_bookmarks = s.backup_settings = s.backup_history = s.backup_spaces = s.backup_sets = true;
  send("backupExport");
  EXPECT_EQ(app().status, "Экспорт отменён.");
  ASSERT_EQ(dialogs->save_requests.size(), 1u);
  EXPECT_EQ(dialogs->save_requests[0].title, "Сохранить резервную копию LUMRA");
  // The name carries the fake clock's seconds, so it can be compared in full.
  EXPECT_EQ(dialogs->save_requests[0].default_name, "lumra-backup-" + std::to_string(clock.unix_seconds()) + ".json");

  app().store.bookmarks = {{"https://a.test/", "A"}};
  app().store.history = {{"https://a.test/", "A", 100}};
  // Set so that two things can be seen: the export leaves the key out of the file, and the import
  // does not overwrite it with the file's empty value.
  app().store.settings.ai_key = "key";
  dialogs->answers.push_back(dir / "copy.json");
  send("backupExport");
  EXPECT_EQ(app().status, "Копия сохранена: " + (dir / "copy.json").string());
  auto written = import::parse_backup(testing::read_file(dir / "copy.json"));
  ASSERT_TRUE(written.has_value()) << written.error();
  // The file is read back with the program's own parser, which also shows that an export can be
  // imported again.
  EXPECT_EQ(written->bookmarks, app().store.bookmarks);
  EXPECT_FALSE(written->session.has_value());
  EXPECT_EQ(written->settings->ai_key, "");

  // Cleared so that the value found after the import can only come from the import.
  app().ui.open_panel.reset();
  // Every entry in the file is already in the profile, so each list reports +0. Settings are named
  // without a number because they are not a list.
  import_file(dir / "copy.json");
  EXPECT_EQ(app().status,
            "Восстановлено: закладки: +0, история: +0, пространства: +0, наборы вкладок: +0, настройки.");
  EXPECT_EQ(app().ui.open_panel, "backup");
  EXPECT_EQ(app().store.settings.ai_key, "key");

  // The parent folder does not exist, so the write fails. Only the start of the status is
  // compared, as the rest depends on the system's error text.
  dialogs->answers.push_back(dir / "missing" / "x.json");
  send("backupExport");
  EXPECT_TRUE(app().status.starts_with("Не удалось сохранить копию: ")) << app().status;
}

TEST_F(BackupCommands, FilesThatCannotBeRestoredChangeNothing) {
  send("backupImport");
  EXPECT_EQ(app().status, "Импорт отменён.");
  EXPECT_EQ(dialogs->open_requests.at(0).title, "Открыть резервную копию LUMRA");
  app().store.bookmarks = {{"https://keep.test/", "K"}};
  // A full copy of the store. Comparing all of it after each bad file also catches a change made
  // halfway before the error was found.
  const auto before = app().store;
  struct Case {
    std::string text;
    std::string status_start;
  };
  // Three kinds of unusable file: valid JSON without any section, valid JSON followed by other
  // text, and bytes that are not UTF-8. The last is held only to the common beginning of the
  // message.
  const std::vector<Case> cases = {
      {"{}", "Не удалось прочитать копию: в файле нет данных для восстановления"},
      {R"({"bookmarks":[]} trailing)", "Не удалось прочитать копию: это не файл LUMRA: "},
      {"\xff\xfe{}", "Не удалось прочитать копию: "},
  };
  for (const auto& c : cases) {
    write_file(dir / "bad.json", c.text);
    import_file(dir / "bad.json");
    EXPECT_TRUE(app().status.starts_with(c.status_start)) << app().status;
    EXPECT_EQ(app().store, before);
  }
  // A missing file gets the same opening words as an unreadable one.
  import_file(dir / "nowhere.json");
  EXPECT_TRUE(app().status.starts_with("Не удалось прочитать копию: ")) << app().status;
  // A successful import opens the backup panel; a failed one must not.
  EXPECT_NE(app().ui.open_panel, "backup");
}

TEST_F(BackupCommands, ReplacingTheSessionClosesTheOpenTabsAndOpensTheFilesOnes) {
  open_tab("https://open-one.test/");
  open_tab("https://open-two.test/");
  // Closing a tab puts an entry into closed_tabs. Without one, the check that replacing empties
  // that list would pass by itself.
  commands::handle_chrome_command(app(), json{{"cmd", "closeTab"}, {"id", app().tabs.list.back().id}}.dump());
  ASSERT_FALSE(app().tabs.closed_tabs.empty());
  // Given a value so that its removal can be seen: the tabs that replace the session do not belong
  // to the workspace that was active.
  app().store.workspace_active = 3;
  app().store.settings.backup_replace = true;
  app().store.settings.vpn_tor_path = "/usr/bin/tor";

  import::Backup file;
  storage::SessionTab first, second;
  first.url = "https://file-one.test/";
  second.url = "https://file-two.test/";
  file.session = std::vector<storage::SessionTab>{first, second};
  // The second address is a script, not a page. It is dropped on import, so the status counts one
  // bookmark although the file lists two.
  file.bookmarks = std::vector<storage::Bookmark>{{"https://b.test/", "B"}, {"javascript:void(0)", "js"}};
  file.settings = app().store.settings;
  // The settings are a copy of the current ones with two differences. The theme must be taken
  // over, while this path must not: it names a program on this computer, so the local value stays
  // and the status says so.
  file.settings->vpn_tor_path = "/tmp/other-tor";
  file.settings->theme = "light";
  write_file(dir / "replace.json", import::backup_text(file));
  import_file(dir / "replace.json");

  EXPECT_EQ(app().status, "Восстановлено: закладки: 1, настройки (пути к программе Tor и папке синхронизации "
                          "оставлены прежними), вкладки открыты.");
  ASSERT_EQ(app().tabs.list.size(), 2u);
  EXPECT_EQ(app().tabs.list[0].url, "https://file-one.test/");
  EXPECT_EQ(app().tabs.list[1].url, "https://file-two.test/");
  // The first tab of the file comes to the front, whichever tab was active before.
  EXPECT_EQ(app().tabs.active, 0u);
  EXPECT_TRUE(app().tabs.closed_tabs.empty());
  EXPECT_FALSE(app().store.workspace_active.has_value());
  EXPECT_EQ(app().store.bookmarks, (std::vector<storage::Bookmark>{{"https://b.test/", "B"}}));
  EXPECT_EQ(app().store.settings.theme, "light");
  EXPECT_EQ(app().store.settings.vpn_tor_path, "/usr/bin/tor");

  // An empty session in replace mode leaves the tabs alone and says so.
  import::Backup only_session;
  // A session that is present but empty, which is not the same as no session. Taken literally,
  // replacing with it would close both tabs.
  only_session.session = std::vector<storage::SessionTab>{};
  write_file(dir / "empty.json", import::backup_text(only_session));
  import_file(dir / "empty.json");
  EXPECT_EQ(app().status, "В копии не было отмеченных данных.");
  EXPECT_EQ(app().tabs.list.size(), 2u);
}

TEST_F(BackupCommands, MergedSessionTabsOpenBesideTheOpenOnesAndAreSaved) {
  open_tab("https://open.test/");
  open_tab("https://second.test/");
  // Puts the user on a known tab, so that the active index can be compared after the merge.
  tabs::activate_tab(app(), 0);
  app().store.settings.backup_replace = false;
  import::Backup file;
  // The first address is already open and is skipped, so three tabs in the file give +2.
  file.session = std::vector<storage::SessionTab>{
      {.url = "https://open.test/"}, {.url = "https://merged-one.test/"}, {.url = "https://merged-two.test/"}};
  write_file(dir / "merge.json", import::backup_text(file));
  import_file(dir / "merge.json");
  EXPECT_EQ(app().status, "Восстановлено: сессия: +2.");
  // Merged tabs go behind the open ones and keep the file's order.
  const std::vector<std::string> expected = {"https://open.test/", "https://second.test/", "https://merged-one.test/",
                                             "https://merged-two.test/"};
  std::vector<std::string> open;
  for (const auto& tab : app().tabs.list) open.push_back(tab.url);
  EXPECT_EQ(open, expected);
  EXPECT_EQ(app().tabs.active, 0u);  // the tab the user was on stays in front
  EXPECT_FALSE(app().tabs.list[2].webview);  // the merged ones sleep
  // In the session file at once: a restart brings them back.
  auto saved = storage::read_session_file(storage::profile_dir(storage::current_profile_id()), "default");
  ASSERT_TRUE(saved.has_value());
  std::vector<std::string> saved_urls;
  for (const auto& tab : saved->tabs) saved_urls.push_back(tab.url);
  // The session file must hold the same addresses in the same order as the open tabs, including
  // the two that have no web view yet.
  EXPECT_EQ(saved_urls, expected);
  EXPECT_TRUE(app().rescue.tabs.empty());
}

// A file of modest size whose one set of tabs would make "store.json"
// larger than its reader accepts: refused whole, before anything changes,
// and the saves of the run go on.
TEST_F(BackupCommands, ABackupTooLargeForTheStoreIsRefusedWithNothingChanged) {
  open_tab("https://open.test/");
  app().store.bookmarks = {{"https://keep.test/", "K"}};
  const auto before = app().store;
  // Both modes must refuse, since merging and replacing would each bring the large set into the
  // store.
  for (const bool replace : {false, true}) {
    app().store.settings.backup_replace = replace;
    std::string text = R"({"app":"LUMRA","version":3,"bookmarks":[{"url":"https://new.test/","title":"N"}],)"
                       R"("saved_sets":[{"name":"Огромный","created":1,"tabs":[)";
    // The first entry has no comma in front. An entry takes at most 32 bytes, so 200,000 of them
    // stay near 6.4 million bytes, below the 8 MiB checked next.
    for (int i = 0; i < 200000; ++i) text += (i ? ",{\"url\":\"https://t.test/" : "{\"url\":\"https://t.test/") + std::to_string(i) + "\"}";
    text += "]}]}";
    // Makes sure that the refusal is about the store the file would produce and not about the size
    // of the file itself.
    ASSERT_LT(text.size(), 8u << 20);
    write_file(dir / "huge.json", text);
    import_file(dir / "huge.json");
    EXPECT_TRUE(app().status.starts_with("Не удалось восстановить копию: копия слишком велика: данные профиля заняли бы "))
        << app().status;
    EXPECT_NE(app().status.find("Ничего не изменено."), std::string::npos) << app().status;
    // The lists are compared one by one because the loop itself changes backup_replace, so the
    // whole store would no longer equal the copy.
    EXPECT_EQ(app().store.bookmarks, before.bookmarks);
    EXPECT_EQ(app().store.saved_sets, before.saved_sets);
  }
  // The store is still written by the run's next change.
  app().store.settings.backup_replace = false;
  open_tab("https://after.test/");
  auto on_disk = storage::read_store_file(storage::profile_dir(storage::current_profile_id()) / "store.json");
  ASSERT_TRUE(on_disk.has_value());
  // Both values must match memory after the refusals: the flag set just above, and no set from the
  // refused file.
  EXPECT_FALSE(on_disk->settings.backup_replace);
  EXPECT_TRUE(on_disk->saved_sets.empty());
}

TEST_F(BackupCommands, AnExportCarriesTheTabsOpenAtThatMoment) {
  auto& s = app().store.settings;
  s.backup_bookmarks = s.backup_settings = s.backup_history = s.backup_spaces = s.backup_sets = false;
  // The only section chosen, so whatever the file contains must come from the open tabs.
  s.backup_session = true;
  open_tab("https://first.test/");
  // The page moved on; no tab event has saved the session since.
  app().tabs.list[0].url = "https://moved.test/page";
  app().tabs.list[0].title = "Moved";
  dialogs->answers.push_back(dir / "now.json");
  send("backupExport");
  auto written = import::parse_backup(testing::read_file(dir / "now.json"));
  ASSERT_TRUE(written.has_value()) << written.error();
  ASSERT_TRUE(written->session.has_value());
  ASSERT_EQ(written->session->size(), 1u);
  // The address and title were changed directly on the tab. They can be in the file only if the
  // export reads the live tab list and not the session saved earlier.
  EXPECT_EQ(written->session->at(0).url, "https://moved.test/page");
  EXPECT_EQ(written->session->at(0).title, "Moved");
}

TEST_F(BackupCommands, ImportedTabsAreBoundedAndFilteredLikeLoadedOnes) {
  const std::string huge(3u << 20, 'T');
  // One tab that may be kept, but with an address, title and history that are all too long, and
  // three that must be dropped: a script, a data address and an empty one. The same list is used
  // for the session, the workspace and the saved set.
  const std::vector<storage::SessionTab> tabs = {
      {.url = "https://ok.test/" + std::string(5000, 'p'), .title = huge, .nav_history = std::vector<std::string>(80, "https://n.test/")},
      {.url = "javascript:alert(1)", .title = "script"},
      {.url = "data:text/html,hi", .title = "data"},
      {.url = "", .title = "empty"},
  };
  // Merging runs first and replacing second, on the profile the first round left behind.
  for (const bool replace : {false, true}) {
    app().store.settings.backup_replace = replace;
    import::Backup file;
    file.session = tabs;
    file.workspaces = std::vector<storage::Workspace>{{.id = 9, .name = "Работа", .tabs = tabs}};
    file.saved_sets = std::vector<storage::SavedSet>{{.name = "Набор", .tabs = tabs}};
    write_file(dir / "big.json", import::backup_text(file));
    import_file(dir / "big.json");
    SCOPED_TRACE(replace ? "replace" : "merge");

    // An ASSERT inside a lambda leaves only the lambda, so the other places are still checked; the
    // second argument tells which one failed.
    const auto check = [&](const std::vector<storage::SessionTab>& list, const char* where) {
      ASSERT_EQ(list.size(), 1u) << where;
      EXPECT_TRUE(list[0].url.starts_with("https://ok.test/")) << where;
      // The address is 5016 characters long before the import, the title 3 MiB and the history 80
      // entries. Each is cut to its own limit instead of the tab being refused.
      EXPECT_LE(list[0].url.size(), 2000u) << where;
      EXPECT_LE(list[0].title.size(), 300u) << where;
      EXPECT_LE(list[0].nav_history.size(), 50u) << where;
    };
    // back() on an empty vector is undefined, so the test has to stop here if nothing arrived.
    ASSERT_FALSE(app().store.workspaces.empty());
    check(app().store.workspaces.back().tabs, "workspace");
    ASSERT_FALSE(app().store.saved_sets.empty());
    check(app().store.saved_sets.back().tabs, "saved set");
    if (replace) {
      // Replacing leaves exactly the one acceptable tab.
      ASSERT_EQ(app().tabs.list.size(), 1u);
      EXPECT_LE(app().tabs.list[0].title.size(), 300u);
    } else {
      std::vector<storage::SessionTab> merged;
      // The merged tabs are picked out by address and turned back into session tabs, so the same
      // check can be applied to them.
      for (const auto& tab : app().tabs.list) {
        if (tab.url.starts_with("https://ok.test/")) merged.push_back({.url = tab.url, .title = tab.title, .nav_history = tab.nav_history});
      }
      check(merged, "opened session");
    }
    const auto written = fs::file_size(storage::profile_dir(app().profile_id) / "store.json");
    // A single uncut title would already take 3 MiB, so a file below 1 MiB shows that the limits
    // also hold for what is written to disk.
    EXPECT_LT(written, std::uintmax_t{1} << 20);
  }
}

}  // namespace
}  // namespace lumra::app
