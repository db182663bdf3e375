#include <gtest/gtest.h>

#include "base/text.hpp"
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

// User names and titles come from web forms: a cell a spreadsheet would run
// as a formula is written so that it shows as text, and read back as it was.
TEST(PasswordCsv, FormulaLikeCellsAreWrittenAsTextAndReadBackUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"=HYPERLINK(\"http://x.test\")", "\"'=HYPERLINK(\"\"http://x.test\"\")\""},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"'=x", "''=x"},  // an apostrophe of its own stays
      {"''-x", "'''-x"},
      {"'plain", "'plain"},
      {"a=b", "a=b"},
      {" =x", " =x"},
      {"'", "'"},
      {"=1,2", "\"'=1,2\""},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(csv_quote_field(text), written) << text;

  std::vector<VaultEntry> entries;
  for (const auto& [text, written] : cases) {
    const std::string t(text);
    entries.push_back({0, "https://a.test", "t" + t, t, t, "=note", 0, 0, 0});
  }
  entries.push_back({0, "https://a.test", "=title", "@user", "-pass", "", 0, 0, 0});
  const std::string file = export_passwords_csv(entries);
  EXPECT_NE(file.find("'=title,https://a.test,'@user,'-pass,\n"), std::string::npos) << file;
  const auto back = import_passwords_csv(file);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Names and titles are trimmed on import; passwords are kept exactly.
    EXPECT_EQ((*back)[i].password, entries[i].password) << i;
    EXPECT_EQ((*back)[i].username, std::string(base::trim(entries[i].username))) << i;
  }
  EXPECT_EQ(back->back().title, "=title");
  EXPECT_EQ(back->back().username, "@user");
}

// Only a file of ours has its guards taken off: another browser's export
// writes its cells as they are, and a leading apostrophe there is part of
// the password or name. Our own export marks a file it guarded; one it did
// not guard keeps the plain header.
TEST(PasswordCsv, OnlyOurOwnGuardsAreTakenOff) {
  const auto foreign = import_passwords_csv(
      "name,url,username,password\n"
      "A,https://a.test,'+ann,'=pass-1\n"
      "B,https://b.test,bob,''-x\n");
  ASSERT_TRUE(foreign) << foreign.error();
  ASSERT_EQ(foreign->size(), 2u);
  EXPECT_EQ((*foreign)[0].username, "'+ann");
  EXPECT_EQ((*foreign)[0].password, "'=pass-1");
  EXPECT_EQ((*foreign)[1].password, "''-x");

  const std::string ours = export_passwords_csv({{0, "https://a.test", "A", "ann", "'=pass-1", "", 0, 0, 0}});
  EXPECT_TRUE(ours.starts_with("name,url,username,password,note,lumra_formula_guard\n")) << ours;
  const auto back = import_passwords_csv(ours);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)[0].password, "'=pass-1");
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
