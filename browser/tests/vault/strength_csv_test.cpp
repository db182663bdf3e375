#include <gtest/gtest.h>

#include "vault/password_csv.hpp"
#include "vault/strength.hpp"

namespace lumra::vault {
namespace {

TEST(PasswordStrength, RatingsAndReasons) {
  const struct {
    std::string password;
    int score;
    std::string reason;
  } cases[] = {
      {"", 0, "пусто"},
      {"PASSWORD", 0, "очень распространённый"},
      {"abc", 0, "слишком короткий"},
      {"abcdefgh", 2, "средний"},        // 8 × log2 26 ≈ 37.6
      {"abcdefg1", 3, "хороший"},        // two classes: 8 × log2 52 ≈ 45.6
      {"aB3$efgh1!", 4, "сильный"},      // four classes ≈ 65.7
      {"20241987", 1, "только цифры"},
      {"zzzzzzzz", 0, "один повторяющийся символ"},
      {"x", 0, "один повторяющийся символ"},
      {"пароль12", 3, "хороший"},          // Cyrillic counts as one more class, by characters not bytes
      {"abcdef", 0, "слишком короткий"},
      {"abcdefghijk", 3, "хороший"},
  };
  for (const auto& c : cases) {
    const auto rating = rate_password(c.password);
    EXPECT_EQ(rating.score, c.score) << c.password;
    EXPECT_EQ(rating.reason, c.reason) << c.password;
  }
}

TEST(PasswordCsv, ExportQuotesOnlyWhatNeedsIt) {
  std::vector<VaultEntry> entries;
  entries.push_back({1, "https://a.test", "  spaced  ", "ann", "say \"hi\"", "one, two\nthree", 0, 0, 0});
  entries.push_back({2, "https://b.test", "B", "", "p", "", 0, 0, 0});
  EXPECT_EQ(export_passwords_csv(entries),
            "name,url,username,password,note\n"
            "  spaced  ,https://a.test,ann,\"say \"\"hi\"\"\",\"one, two\nthree\"\n"
            "B,https://b.test,,p,\n");
  EXPECT_EQ(export_passwords_csv({}), "name,url,username,password,note\n");

  // What the export writes, the import reads back (notes are not read).
  const auto back = import_passwords_csv(export_passwords_csv(entries));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].title, "spaced");
  EXPECT_EQ((*back)[0].password, "say \"hi\"");
  EXPECT_EQ((*back)[1].username, "");
}

TEST(PasswordCsv, HeaderAliasesAndRecords) {
  // A byte-order mark, names in capitals, the left one of name/title, every line end.
  const auto rows = import_passwords_csv(
      "\xEF\xBB\xBF"
      "Name,URL,Login,Password,Title\r\n"
      "Site, https://a.test ,  ann ,  ,ignored\r"
      "Other,https://b.test,bob,\"multi\r\nline, \"\"quoted\"\"\",x\n"
      "\n"
      " , , , \n"
      "Mid,https://c.test,c\"a,t\",pw\n"
      "NoPass,https://d.test,dan\n"
      "Blank,,eve,secret\n");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].url, "https://a.test");
  EXPECT_EQ((*rows)[0].username, "ann");
  EXPECT_EQ((*rows)[0].password, "  ");  // kept as it stands
  EXPECT_EQ((*rows)[0].title, "Site");
  EXPECT_EQ((*rows)[1].password, "multi\r\nline, \"quoted\"");
  // A quote in the middle of a field switches to quoted reading there.
  EXPECT_EQ((*rows)[2].username, "ca,t");
  EXPECT_EQ((*rows)[2].password, "pw");

  const auto other_names = import_passwords_csv("website,login_username,pass\nhttps://x.test,u,p\n");
  ASSERT_TRUE(other_names) << other_names.error();
  EXPECT_EQ((*other_names)[0].title, "");
}

TEST(PasswordCsv, RefusedFiles) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "CSV пустой или без строк с паролями"},
      {"url,username,password\n", "CSV пустой или без строк с паролями"},
      {"url,username,password\n\n  ,  \n", "CSV пустой или без строк с паролями"},
      {"name,username\nx,y\n", "в CSV нет колонки url"},
      {"url,password\nx,y\n", "в CSV нет колонки username"},
      {"url,username\nx,y\n", "в CSV нет колонки password"},
      {"url,username,password\nhttps://a.test,ann,\nhttps://b.test,bob\n", "в CSV не найдено ни одного пароля"},
  };
  for (const auto& c : cases) {
    const auto parsed = import_passwords_csv(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace lumra::vault
