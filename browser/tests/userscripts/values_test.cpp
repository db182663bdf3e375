/*
 * Exercises the per-script value store through its public calls: the tests write with gm_set_value
 * into a temporary directory, then look at the returned error or at what load_gm_values gives
 * back. Reads and writes are keyed by script id, so quotas and contents are checked for separate
 * scripts too. One test also opens the database directly, to plant a row that is not valid JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "userscripts/db.hpp"
#include "userscripts/values.hpp"

namespace lumra::userscripts {
namespace {

using nlohmann::json;
constexpr std::uint64_t kMiB = 1'048'576;

class Values : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }
  testing::TempDir tmp;
};

TEST_F(Values, KeyLengthIsCountedInBytes) {
  struct Case {
    std::string key;
    bool ok;
  } cases[] = {{std::string(256, 'k'), true}, {std::string(257, 'k'), false}, {"", false}};
  // The limits are inclusive, 1 to 256 bytes, and an empty key is refused just like one that is
  // too long.
  for (const Case& c : cases) EXPECT_EQ(gm_set_value(dir(), "s", c.key, 1, kMiB).has_value(), c.ok) << c.key.size();
  std::string cyrillic;
  // Each letter takes 2 bytes in UTF-8, so 150 of them make 300 bytes: too long, though 150
  // characters would fit.
  for (int i = 0; i < 150; ++i) cyrillic += "ж";
  EXPECT_EQ(gm_set_value(dir(), "s", cyrillic, 1, kMiB).error(), "ключ значения: 1–256 символов");
}

TEST_F(Values, QuotaEdges) {
  // JSON text of n bytes: a string of n-2 letters between quotes.
  const auto text_of = [](std::size_t n) { return json(std::string(n - 2, 'v')); };
  // The one-byte key counts too: 1 + (kMiB - 1) just fits, 1 + kMiB does not. In the last case the
  // caller asks for 60 MiB, but the lower cap applies and the message names it.
  struct Case {
    const char* what;
    std::uint64_t limit;
    std::size_t json_bytes;
    std::string error;  // empty = stored
  } cases[] = {
      {"exactly at the quota", kMiB, kMiB - 1, ""},
      {"one byte over", kMiB, kMiB, "хранилище скрипта заполнено (1 МБ)"},
      {"limit above the cap", 60 * kMiB, kMaxScriptStorage, "хранилище скрипта заполнено (50 МБ)"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps one case's usage out of the next.
    testing::TempDir fresh;
    auto r = gm_set_value(fresh.path(), "s", "k", text_of(c.json_bytes), c.limit);
    EXPECT_EQ(r.has_value() ? std::string() : r.error(), c.error) << c.what;
  }
}

TEST_F(Values, ReplacingSubtractsOnlyTheOldValue) {
  // Usage after the first write: key 3 + value 995 = 998, exactly the quota.
  const std::uint64_t limit = 998;
  // 993 letters and two quotes make 995 bytes of JSON.
  ASSERT_TRUE(gm_set_value(dir(), "s", "abc", json(std::string(993, 'x')), limit));
  // The same length again counts the key twice: 998 - 995 + 3 + 995 > 998.
  EXPECT_EQ(gm_set_value(dir(), "s", "abc", json(std::string(993, 'y')), limit).error(),
            "хранилище скрипта заполнено (0 МБ)");
  EXPECT_EQ(load_gm_values(dir(), "s")["abc"], std::string(993, 'x'));  // the old value stays
  // Shorter by the key's length fits: 3 + 3 + 992 = 998.
  EXPECT_TRUE(gm_set_value(dir(), "s", "abc", json(std::string(990, 'y')), limit).has_value());
  // Another script has its own quota.
  EXPECT_TRUE(gm_set_value(dir(), "t", "abc", json(std::string(993, 'y')), limit).has_value());
}

TEST_F(Values, ReadBackSkipsWhatDoesNotParse) {
  // Reading before anything was stored gives an empty object and must not create the database
  // file.
  EXPECT_TRUE(load_gm_values(dir(), "s").empty());
  EXPECT_FALSE(std::filesystem::exists(dir() / "userscripts.db"));
  // A JSON null is a stored value, kept as the text null, and differs from an absent key.
  ASSERT_TRUE(gm_set_value(dir(), "s", "n", nullptr, kMiB));
  ASSERT_TRUE(gm_set_value(dir(), "s", "o", json{{"a", {1, "два"}}}, kMiB));
  ASSERT_TRUE(gm_set_value(dir(), "other", "x", 5, kMiB));
  auto db = open_userscripts_db(dir());
  ASSERT_TRUE(db->execute("INSERT INTO gm_values(script_id, key, value) VALUES('s', 'bad', '{nope')"));
  EXPECT_EQ(load_gm_values(dir(), "s"), (json{{"n", nullptr}, {"o", {{"a", {1, "два"}}}}}));
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM gm_values WHERE value='null'").value(), 1);
  // Deleting a key that was never stored still succeeds.
  EXPECT_TRUE(gm_delete_value(dir(), "s", "never-stored"));
  ASSERT_TRUE(gm_delete_value(dir(), "s", "n"));
  EXPECT_FALSE(load_gm_values(dir(), "s").contains("n"));
}

}  // namespace
}  // namespace lumra::userscripts
