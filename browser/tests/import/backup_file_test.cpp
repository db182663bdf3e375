// The backup file: what an export writes, what an import accepts, and the
// merge and replace rules of each section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/backup_file.hpp"
#include "import/sync_file.hpp"
#include "settings/settings.hpp"

namespace lumra::import {
namespace {

using storage::Bookmark;
using storage::HistoryEntry;
using storage::SavedSet;
using storage::SessionTab;
using storage::Workspace;

// Fills a store or a backup record by hand, runs one export, parse or restore function on it and
// compares the resulting record and the status texts with exact values. The restore functions
// change the store in place and report through a list of parts, one text for each section, which
// restore_status then joins into a sentence. A section that is absent is kept apart from one that
// is present but empty throughout, because in replace mode an empty list still clears the store's
// own.
SessionTab tab(std::string url) {
  SessionTab t;
  t.url = std::move(url);
  return t;
}

TEST(BackupExport, ChosenSectionsOnly) {
  storage::Store store = storage::default_store();
  store.bookmarks = {{"https://a.test/", "A"}};
  store.settings.ai_key = "secret";
  store.settings.backup_history = false;
  store.settings.backup_session = false;
  store.settings.backup_spaces = false;
  auto b = make_backup(store, 123);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->bookmarks, store.bookmarks);
  ASSERT_TRUE(b->settings.has_value());
  // The key is blanked in the record itself, so the text made from it cannot contain it either;
  // the search for the key's value further down confirms that.
  EXPECT_EQ(b->settings->ai_key, "");
  EXPECT_FALSE(b->history || b->session || b->workspaces);
  ASSERT_TRUE(b->saved_sets.has_value());  // chosen and empty: written as []
  const std::string text = backup_text(*b);
  // Pins the order of the keys and the two-space indent. The order matters beyond looks, since the
  // reader also accepts a backup as a plain array, where position alone tells the fields apart.
  EXPECT_TRUE(text.starts_with("{\n  \"app\": \"LUMRA\",\n  \"version\": 3,\n  \"created\": 123,\n  \"bookmarks\": [")) << text;
  EXPECT_NE(text.find("\"history\": null"), std::string::npos);
  EXPECT_NE(text.find("\"saved_sets\": []"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_EQ(parse_backup(text).value(), *b);

  // History, session and spaces were switched off above, so now no section is chosen and there is
  // no backup to make, not even an empty one.
  store.settings.backup_bookmarks = store.settings.backup_settings = store.settings.backup_sets = false;
  EXPECT_FALSE(make_backup(store, 1).has_value());
}

TEST(BackupRead, WhatIsAcceptedAndWhatIsNot) {
  // "readable" says whether the text parses at all, "carries" whether at least one section is
  // present. An empty array counts as present; null or a missing key does not.
  struct Case {
    std::string text;
    bool readable;
    bool carries;
  };
  // The app name and an older version number do not stop a read. In the array form, ["X", 3, 5,
  // [...]] is app, version, created and bookmarks. A repeated key, a number given as a string, a
  // negative time, text after the end and a visit without its time each refuse the whole file.
  const std::vector<Case> cases = {
      {"{}", true, false},
      {R"({"bookmarks":null,"settings":null,"history":null,"session":null,"workspaces":null,"saved_sets":null})", true, false},
      {R"({"app":"Other","version":1,"history":[]})", true, true},
      {R"({"bookmarks":[]})", true, true},
      {R"(["X", 3, 5, [{"url":"https://a/","title":"A"}]])", true, true},
      {R"({"app":"LUMRA","app":"LUMRA"})", false, false},
      {R"({"version":"3"})", false, false},
      {R"({"created":-1})", false, false},
      {R"({"bookmarks":[]} x)", false, false},
      {R"({"history":[{"url":"https://a/","title":"A"}]})", false, false},  // no ts
  };
  for (const auto& c : cases) {
    auto b = parse_backup(c.text);
    ASSERT_EQ(b.has_value(), c.readable) << c.text;
    if (b) EXPECT_EQ(b->carries_anything(), c.carries) << c.text;
    else EXPECT_NE(b.error().find("line"), std::string::npos) << b.error();
  }
  // A sync file restores its bookmarks and history.
  const SyncFile sync{"LUMRA", 1, 9, {{"https://s/", "S"}}, {{"https://s/", "S", 4}}};
  // The sync text is written by its own type and goes through the backup reader unchanged, so the
  // keys of the two lists must stay the same in both formats.
  auto b = parse_backup(json::to_text(sync));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->bookmarks, sync.bookmarks);
  EXPECT_EQ(b->history, sync.history);
}

TEST(BackupRestore, BookmarksAndHistoryMergeOrReplace) {
  storage::Store store;
  store.bookmarks = {{"https://a.test/", "A"}};
  // The entry without an address is missing from the merged history below: a merge also clears
  // such entries out of the store's own list.
  store.history = {{"https://a.test/", "A", 10}, {"", "empty", 5}};
  Backup file;
  file.bookmarks = {{"https://a.test/", "again"}, {"https://A.test/", "case differs"}, {"https://b.test/", "B"},
                    {"https://b.test/", "B twice"}, {"javascript:alert(document.cookie)", "bookmarklet"},
                    {"file:///home/u/page.html", "local"}};
  // A visit counts as held only if address and time both match: time 10 is dropped, time 20 for
  // the same address is added, and the data address is refused.
  file.history = {{"https://a.test/", "same visit", 10}, {"https://a.test/", "later visit", 20},
                  {"data:text/html,hi", "data", 30}};
  std::vector<std::string> parts;
  apply_bookmarks_and_history(store, file, false, parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"закладки: +3", "история: +1"}));
  EXPECT_EQ(store.bookmarks, (std::vector<Bookmark>{{"https://a.test/", "A"}, {"https://A.test/", "case differs"},
                                                    {"https://b.test/", "B"}, {"file:///home/u/page.html", "local"}}));
  EXPECT_EQ(store.history, (std::vector<HistoryEntry>{{"https://a.test/", "A", 10}, {"https://a.test/", "later visit", 20}}));

  parts.clear();
  // Restoring the same file twice must change nothing, so what the first pass added has to be
  // recognised as held.
  apply_bookmarks_and_history(store, file, false, parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"закладки: +0", "история: +0"}));

  Backup replace;
  // Present but empty, so replace mode has to clear the store's bookmarks and report a plain 0
  // without a plus sign.
  replace.bookmarks = std::vector<Bookmark>{};
  replace.history.emplace();
  // Times run down from 3000 to 901, newest first. The store must end up oldest first and keep
  // 2000 entries, so 901 to 1000 fall away and 1001 comes to the front. The status still gives the
  // 2100 the file held.
  for (std::uint64_t i = 0; i < 2100; ++i) replace.history->push_back({"https://h/" + std::to_string(i), "", 3000 - i});
  parts.clear();
  apply_bookmarks_and_history(store, replace, true, parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"закладки: 0", "история: 2100"}));
  EXPECT_TRUE(store.bookmarks.empty());
  ASSERT_EQ(store.history.size(), 2000u);
  EXPECT_EQ(store.history.front().ts, 1001u);
  EXPECT_EQ(store.history.back().ts, 3000u);
}

// Titles in the file get the length a page's title may have, whether the
// lists are merged or replaced.
TEST(BackupRestore, TitlesFromTheFileAreCapped) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "merge");
    storage::Store store;
    store.bookmarks = {{"https://own.test/", std::string(500, 'o')}};
    Backup file;
    file.bookmarks = {{"https://b.test/", std::string(500, 'b')}};
    file.history = {{"https://h.test/", std::string(500, 'h'), 7}};
    std::vector<std::string> parts;
    apply_bookmarks_and_history(store, file, replace, parts);
    // The last entry is the right one in both modes: a merge appends it after the profile's own
    // bookmark, a replace leaves it as the only one.
    EXPECT_EQ(store.bookmarks.back(), (Bookmark{"https://b.test/", std::string(300, 'b')}));
    ASSERT_EQ(store.history.size(), 1u);
    EXPECT_EQ(store.history[0].title, std::string(300, 'h'));
    if (!replace) {
      EXPECT_EQ(store.bookmarks.front().title.size(), 500u) << "the profile's own stay";
    }
  }
}

TEST(BackupRestore, WorkspacesAndSetsMergeByNameFoldingAsciiOnly) {
  storage::Store store;
  store.workspaces = {{.id = 4, .name = "work", .icon = "star", .tabs = {tab("https://1/")}, .active = 0},
                      {.id = 7, .name = "Работа", .icon = "", .tabs = {}, .active = 0}};
  store.workspace_active = 7;
  store.saved_sets = {{.name = "Read", .tabs = {tab("https://r/")}, .created = 1}};
  Backup file;
  file.workspaces = {{.id = 1, .name = "Work", .icon = "moon", .tabs = {tab("https://1/"), tab("https://2/")}, .active = 1},
                     {.id = 2, .name = "работа", .icon = "", .tabs = {}, .active = 0},
                     {.id = 3, .name = "New", .icon = "", .tabs = {}, .active = 0}};
  file.saved_sets = {{.name = "READ", .tabs = {tab("https://r/"), tab("https://s/")}, .created = 9},
                     {.name = "Other", .tabs = {}, .created = 5}};
  std::vector<std::string> parts;
  apply_spaces_and_sets(store, file, false, parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"пространства: +2", "наборы вкладок: +1"}));
  ASSERT_EQ(store.workspaces.size(), 4u);
  EXPECT_EQ(store.workspaces[0].icon, "star");
  EXPECT_EQ(store.workspaces[0].tabs.size(), 2u);
  EXPECT_EQ(store.workspaces[2].name, "работа");
  // Ids in the file are not used in a merge. New ones follow the highest id in the store: 7 is
  // taken, so the two additions get 8 and 9, and the active id 7 still means the same workspace.
  EXPECT_EQ(store.workspaces[2].id, 8u);
  EXPECT_EQ(store.workspaces[3].id, 9u);
  EXPECT_EQ(store.workspace_active, 7u);
  EXPECT_EQ(store.saved_sets[0].tabs.size(), 2u);
  EXPECT_EQ(store.saved_sets[1].created, 5u);

  storage::Store empty;
  parts.clear();
  apply_spaces_and_sets(empty, Backup{.workspaces = std::vector<Workspace>{{.id = 50, .name = "A"}}}, false, parts);
  // With no workspaces to count from, numbering starts at 1, whatever id the file gives.
  EXPECT_EQ(empty.workspaces.at(0).id, 1u);

  parts.clear();
  apply_spaces_and_sets(store, file, true, parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"пространства: 3", "наборы вкладок: 2"}));
  EXPECT_EQ(store.workspaces, *file.workspaces);
  // Replace takes the file's workspaces with their ids, 1 to 3. The old active id 7 would name
  // none of them, so it is cleared.
  EXPECT_FALSE(store.workspace_active.has_value());
}

TEST(BackupRestore, SettingsFromAFileAreSanitisedAndKeepThisMachinesPaths) {
  settings::Settings current = settings::default_settings();
  current.ai_key = "mine";
  current.vpn_tor_path = "/usr/bin/tor";
  current.sync_folder = "/home/u/Sync";
  settings::Settings file = settings::default_settings();
  file.theme = "neon";
  file.translate_lang = "en_US!";
  file.vpn_tor_path = "/tmp/evil";
  file.sync_folder = "/etc";
  file.search_engine = current.search_engine;
  // Reports whether the current key was held on to because the file had none. The second call must
  // turn it back to false, so the function has to set it on both outcomes.
  bool kept = false;
  settings::Settings next = settings_from_file(current, file, kept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(next.theme, "dark");
  EXPECT_EQ(next.translate_lang, "ru");
  EXPECT_EQ(next.ai_key, "mine");
  EXPECT_EQ(next.vpn_tor_path, "/usr/bin/tor");
  EXPECT_EQ(next.sync_folder, "/home/u/Sync");

  // A copy of the current settings, so the key is the only difference and the result shows that a
  // key in the file wins.
  file = current;
  file.ai_key = "theirs";
  next = settings_from_file(current, file, kept);
  EXPECT_FALSE(kept);
  EXPECT_EQ(next.ai_key, "theirs");
}

TEST(BackupRestore, SessionMergeAndStatus) {
  // Offered beside the open tabs: neither an open address nor one offered
  // already comes twice.
  std::vector<storage::SessionTab> offered = {tab("https://c/")};
  const std::vector<storage::SessionTab> open = {tab("https://a/")};
  EXPECT_EQ(merge_session(offered, open, {tab("https://a/"), tab("https://b/"), tab("https://c/"), tab("https://b/")}), 1u);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1].url, "https://b/");
  EXPECT_EQ(restore_status({}), "В копии не было отмеченных данных.");
  EXPECT_EQ(restore_status({"закладки: +1", "настройки"}), "Восстановлено: закладки: +1, настройки.");
  EXPECT_TRUE(same_name("Work", "wORK"));
  EXPECT_FALSE(same_name("Работа", "работа"));
}

}  // namespace
}  // namespace lumra::import
