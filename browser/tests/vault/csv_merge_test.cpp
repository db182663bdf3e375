// Rows of a password CSV file meeting the saved logins, by both rules.
#include "vault/csv_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace lumra::vault {
namespace {

VaultEntry saved(std::uint64_t id, std::string origin, std::string username, std::string password) {
  VaultEntry e;
  e.id = id;
  e.origin = std::move(origin);
  e.title = "saved";
  e.username = std::move(username);
  e.password = std::move(password);
  e.note = "note";
  e.created = 5;
  e.last_used = 6;
  return e;
}

std::string repeat(const char* letter, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += letter;
  return s;
}

TEST(CsvMerge, TheVaultPanelAddsWhatItDoesNotHold) {
  std::vector<VaultEntry> entries{saved(4, "https://a.test", "ann", "pw")};
  std::vector<CsvLogin> rows{
      {"https://A.TEST", "", "ann", "pw"},          // held: the site ignoring ASCII case
      {"https://a.test", "", "ann", "other"},       // another password: a second login
      {"https://a.test/x", "", "ann", "other"},     // the same again within the file
      {"ftp://files.test", "", "bob", "pw"},        // no web origin
      {"https://b.test", " Title ", "bob", "pw2"},  // new
  };
  const CsvMergeCounts counts = merge_csv_logins(entries, rows, CsvMerge::add_unknown);
  EXPECT_EQ(counts.added, 2u);
  EXPECT_EQ(counts.updated, 0u);
  EXPECT_EQ(counts.skipped, 3u);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], saved(4, "https://a.test", "ann", "pw"));
  EXPECT_EQ(entries[1].id, 5u);
  EXPECT_EQ(entries[1].password, "other");
  EXPECT_EQ(entries[1].title, "https://a.test") << "a blank title becomes the row's address";
  EXPECT_EQ(entries[2].id, 6u);
  EXPECT_EQ(entries[2].title, "Title");
  EXPECT_EQ(entries[2].origin, "https://b.test");
  for (const auto& row : rows) EXPECT_EQ(row.password.find_first_not_of('\0'), std::string::npos) << "wiped";
}

TEST(CsvMerge, TheImportPanelUpdatesTheSavedSiteAndUserName) {
  std::vector<VaultEntry> entries{saved(2, "https://a.test", "ann", "old"), saved(7, "https://a.test", "ann", "twin")};
  std::vector<CsvLogin> rows{
      {"https://a.test", "New title", "ann", "new"},  // updates the first of the twins
      {"https://c.test", "", "cy", "1"},              // new, titled by its origin
      {"https://c.test", "", "cy", "2"},              // then updates the one just added
      {"https://c.test", "", "cy", ""},               // no password
  };
  const CsvMergeCounts counts = merge_csv_logins(entries, rows, CsvMerge::update_same_login);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.updated, 2u);
  EXPECT_EQ(counts.skipped, 1u);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 2u);
  EXPECT_EQ(entries[0].password, "new");
  EXPECT_EQ(entries[0].title, "New title");
  EXPECT_EQ(entries[0].created, 5u) << "kept by an update";
  EXPECT_EQ(entries[0].last_used, 6u);
  EXPECT_EQ(entries[0].note, "") << "the row replaces the login as a whole";
  EXPECT_EQ(entries[1].password, "twin");
  EXPECT_EQ(entries[2].id, 8u);
  EXPECT_EQ(entries[2].title, "https://c.test");
  EXPECT_EQ(entries[2].password, "2");
}

// Both rules keep titles and user names to the same lengths, counted in
// characters, and compare the user names they keep.
TEST(CsvMerge, TitlesAndUserNamesAreCappedByBothRules) {
  for (const CsvMerge rule : {CsvMerge::add_unknown, CsvMerge::update_same_login}) {
    SCOPED_TRACE(rule == CsvMerge::add_unknown ? "vault panel" : "import panel");
    std::vector<VaultEntry> entries;
    const std::string long_name = repeat("ю", 200);
    std::vector<CsvLogin> rows{{"https://a.test", repeat("т", 120), long_name, "pw"}};
    (void)merge_csv_logins(entries, rows, rule);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, repeat("т", kCsvTitleChars));
    EXPECT_EQ(entries[0].username, repeat("ю", kCsvUsernameChars));

    // The same file again: the kept user name is what is compared.
    std::vector<CsvLogin> again{{"https://a.test", "", long_name, "pw"}};
    const CsvMergeCounts counts = merge_csv_logins(entries, again, rule);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(counts.added, 0u);
  }
}


// The import matches on its own thread against the logins as they were when
// it began, and the list may change before the result is stored. Whatever
// changed, the result is the one the merge gives on the list as it is then.
struct EditMeanwhile {
  const char* what;
  std::function<void(std::vector<VaultEntry>&)> edit;
};

std::vector<VaultEntry> without_times(std::vector<VaultEntry> entries) {
  for (auto& e : entries) {
    e.updated = 0;
    if (e.created > 100) e.created = 0;  // set by the merge to now
  }
  return entries;
}

std::vector<CsvLogin> file_rows() {
  return {
      {"https://a.test", "A", "ann", "pw-a"},     // saved as login 1
      {"https://b.test", "B", "bob", "pw-b2"},    // login 2 has another password
      {"https://c.test", "", "cy", "pw-c"},       // not saved
      {"https://c.test", "C2", "cy", "pw-c"},     // the same row again
      {"https://d.test", "D", "dee", "pw-d"},     // not saved
      {"mailto:x", "X", "x", "pw-x"},             // no web origin
      {"https://a.test/x", "A2", "ann", "pw-a3"}, // saved site and user, another password
  };
}

TEST(CsvMerge, TheResultHoldsWhateverChangedWhileTheFileWasMatched) {
  const std::vector<VaultEntry> before{saved(1, "https://a.test", "ann", "pw-a"), saved(2, "https://b.test", "bob", "pw-b"),
                                       saved(5, "https://e.test", "eve", "pw-e")};
  const std::vector<EditMeanwhile> edits{
      {"nothing", [](auto&) {}},
      {"a login like a row of the file added",
       [](auto& list) { list.push_back(saved(6, "https://d.test", "dee", "pw-d")); }},
      {"a login like a row of the file added, letter case aside",
       [](auto& list) { list.push_back(saved(6, "https://C.test", "cy", "pw-c")); }},
      {"the login a row matched deleted", [](auto& list) { list.erase(list.begin()); }},
      {"the login a row matched given another password", [](auto& list) { list[0].password = "changed"; }},
      {"the login a row matched given another user name", [](auto& list) { list[1].username = "rob"; }},
      {"another login moved onto a row's site and user", [](auto& list) {
         list[2].origin = "https://b.test";
         list[2].username = "bob";
         list[2].password = "pw-b2";
       }},
      {"an unrelated login added", [](auto& list) { list.push_back(saved(9, "https://z.test", "zed", "pw-z")); }},
      {"everything deleted", [](auto& list) { list.clear(); }},
  };
  for (const CsvMerge rule : {CsvMerge::add_unknown, CsvMerge::update_same_login}) {
    for (const auto& [what, edit] : edits) {
      SCOPED_TRACE(std::string(rule == CsvMerge::add_unknown ? "vault panel: " : "import panel: ") + what);
      std::vector<VaultEntry> threaded = before;
      auto rows = file_rows();
      auto plan = plan_csv_merge(take_merge_snapshot(threaded), rows, rule);
      edit(threaded);
      const auto applied = apply_csv_merge(threaded, plan);

      std::vector<VaultEntry> direct = before;
      edit(direct);
      auto again = file_rows();
      const CsvMergeCounts counts = merge_csv_logins(direct, again, rule);

      EXPECT_EQ(without_times(threaded), without_times(direct));
      EXPECT_EQ(applied.counts.added, counts.added);
      EXPECT_EQ(applied.counts.updated, counts.updated);
      EXPECT_EQ(applied.counts.skipped, counts.skipped);
      // The save's copies are the stored logins as the list holds them.
      std::size_t changed = 0;
      for (const auto& e : threaded) changed += e.updated != 0;
      EXPECT_EQ(applied.stored.size(), changed);
      for (const auto& copy : applied.stored) {
        const auto it = std::ranges::find(threaded, copy.id, &VaultEntry::id);
        ASSERT_NE(it, threaded.end());
        EXPECT_EQ(copy, *it);
      }
      for (const auto& row : rows) EXPECT_EQ(row.password.find_first_not_of('\0'), std::string::npos) << "wiped";
    }
  }
}

}  // namespace
}  // namespace lumra::vault
