/*
 * Runs the userscript database on temporary folders: opening it sets up the schema, error texts
 * are masked and cut before storage, and the error log is trimmed per script.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "userscripts/db.hpp"

namespace lumra::userscripts {
namespace {

TEST(ScriptsDb, FirstOpenCreatesFolderFileAndSchema) {
  testing::TempDir tmp;
  const auto dir = tmp.path() / "p" / "userscripts";
  auto db = open_userscripts_db(dir);
  ASSERT_TRUE(db.has_value()) << db.error();
  EXPECT_EQ(db->user_version().value(), 1);
  EXPECT_EQ(db->pragma_query("journal_mode").value(), "wal");
  for (const char* table : {"scripts", "gm_values", "errors"}) {
    EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1", table).value(), 1);
  }
  // A file at version 1 whose tables were dropped is left as it is.
  ASSERT_TRUE(db->execute_batch("DROP TABLE errors;"));
  auto again = open_userscripts_db(dir);
  EXPECT_EQ(again->query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name='errors'").value(), 0);
}

// Repeats a whole string, since the fill constructor of std::string takes a single char and "ж" is
// two bytes in UTF-8.
std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ScriptsDb, ErrorMessagesAreMaskedAndCut) {
  // The cut counts characters, not bytes: 600 two-byte "ж" come back as 500, which is 1000 bytes.
  // A masked address ends at a space or a quote, so that character stays in the text.
  struct Case {
    std::string message;
    std::string stored;
  } cases[] = {
      {std::string(600, 'm'), std::string(500, 'm')},
      {"fetch https://a.test/x failed for 'http://b.test/y' now", "fetch [url] failed for '[url]' now"},
      {"HTTPS://A.TEST/x\"rest", "[url]\"rest"},
      {"ftp://a.test/x stays", "ftp://a.test/x stays"},
      {"tail http://a.test/end", "tail [url]"},
      {repeat("ж", 600), repeat("ж", 500)},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_error_message(c.message), c.stored) << c.message;
}

TEST(ScriptsDb, TheErrorLogKeepsTheNewestFiftyPerScript) {
  testing::TempDir tmp;
  for (int i = 0; i < 51; ++i) record_script_error(tmp.path(), "a", "e" + std::to_string(i));
  // Another script's row has to survive the trimming of "a", and it shows that the message is
  // masked on its way into the table.
  record_script_error(tmp.path(), "b", "https://x.test/");
  auto db = open_userscripts_db(tmp.path());
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM errors WHERE script_id='a'").value(), 50);
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM errors WHERE script_id='b' AND message='[url]'").value(), 1);
}

}  // namespace
}  // namespace lumra::userscripts
