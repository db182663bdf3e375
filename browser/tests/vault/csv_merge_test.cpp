// Rows of a password CSV file meeting the saved logins, by both rules.
#include "vault/csv_merge.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumra::vault
