/*
 * Checks the list of sites whose passwords are not to be saved, kept in the profile's
 * passwords.db. Reads answer "nothing listed" when the database is absent or unreadable, while
 * adding reports an error. The database must exist before a site can be added, so the main test
 * opens one first.
 */
#include "vault/never_list.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vault/passwords_db.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

TEST(NeverList, NewProfileNeedsAVaultAndCreatesNothing) {
  testing::TempDir temp;
  EXPECT_TRUE(load_never_sites(temp.path()).empty());
  EXPECT_FALSE(is_never_site(temp.path(), "https://a.example"));
  const auto added = add_never_site(temp.path(), "https://a.example");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "Хранилище паролей ещё не создано.");
  // Removing succeeds without a vault, because the site is already not listed. The next check
  // makes sure that none of these calls created the database.
  EXPECT_TRUE(remove_never_site(temp.path(), "https://a.example"));
  EXPECT_FALSE(fs::exists(temp / "passwords.db"));
}

TEST(NeverList, AddTestListAndRemove) {
  testing::TempDir temp;
  ASSERT_TRUE(open_passwords_db(temp / "passwords.db"));
  for (const char* origin : {"https://b.example", "http://z.example", "https://a.example", "https://b.example"}) {
    ASSERT_TRUE(add_never_site(temp.path(), origin)) << origin;
  }
  EXPECT_EQ(load_never_sites(temp.path()),
            (std::vector<std::string>{"http://z.example", "https://a.example", "https://b.example"}));
  EXPECT_TRUE(is_never_site(temp.path(), "https://a.example"));
  // The comparison is exact. Callers have to pass an origin already in lower case.
  EXPECT_FALSE(is_never_site(temp.path(), "https://A.example"));

  ASSERT_TRUE(remove_never_site(temp.path(), "https://a.example"));
  EXPECT_FALSE(is_never_site(temp.path(), "https://a.example"));
  EXPECT_EQ(load_never_sites(temp.path()).size(), 2u);
}

TEST(NeverList, UnreadableDatabaseGivesNothingRatherThanAnError) {
  testing::TempDir temp;
  // The file exists but is no database, so adding gets past the "not created yet" answer and fails
  // on opening instead.
  testing::write_file(temp / "passwords.db", std::string(4096, 'x'));
  EXPECT_TRUE(load_never_sites(temp.path()).empty());
  EXPECT_FALSE(is_never_site(temp.path(), "https://a.example"));
  const auto added = add_never_site(temp.path(), "https://a.example");
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().starts_with("WAL паролей: ")) << added.error();
}

}  // namespace
}  // namespace lumra::vault
