/*
 * Pins down the JSON form of the stored records: which inputs are accepted, what missing members
 * become, the exact error texts and the exact output. Text goes through parse_list into a vector
 * of records, and json::to_text turns records back into text. Bad inputs run through
 * expect_refused in tables, one per record type. Some records fill gaps with defaults while others
 * insist on all their members, and the tests keep those two groups apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "storage/records.hpp"

namespace lumra::storage {
namespace {

// T appears only in the return type, so callers have to name it. A failure comes back as the error
// text and not as an exception.
template <class T>
std::expected<std::vector<T>, std::string> parse_list(std::string_view text) {
  return json::parse<std::vector<T>>(text);
}

// Relies on the default style of json::to_text, which is the indented one; compact output has to
// be asked for.
template <class T>
std::string indented(const std::vector<T>& list) {
  return json::to_text(list);
}

TEST(Records, EmptyListsReadAndWriteAsTwoBrackets) {
  EXPECT_TRUE(parse_list<SessionTab>("[]").value().empty());
  EXPECT_TRUE(parse_list<HistoryEntry>(" [ ] ").value().empty());
  EXPECT_EQ(indented(std::vector<Bookmark>{}), "[]");
}

// Array values fill members in order, so one value sets the url and the remaining members keep
// their defaults, including split_ratio at 0.5 instead of zero. A tab has thirteen members, which
// makes the fourteenth value a trailing one. Adding a member means extending that row.
TEST(Records, SessionTabDefaultsAndArrayForm) {
  auto tabs = parse_list<SessionTab>(R"([{}, ["https://a.test"]])").value();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0], SessionTab{});
  EXPECT_EQ(tabs[0].split_ratio, 0.5);
  EXPECT_EQ(tabs[1].url, "https://a.test");
  EXPECT_EQ(tabs[1].split_ratio, 0.5);

  auto fourteen = parse_list<SessionTab>(
      R"([["u", "t", false, "g", 0, 0, [], 0, "f", "su", "st", false, 0.5, 1]])");
  ASSERT_FALSE(fourteen);
  EXPECT_TRUE(fourteen.error().starts_with("trailing characters at line 1 column ")) << fourteen.error();
}

// An integer is accepted for a float member but is written back with a fraction, 120 as 120.0, and
// 1e16 is written as 1e+16. Null is not a number here and refuses the whole list.
TEST(Records, FloatsAreReadFromAnyNumberAndWrittenInTheFileForm) {
  auto tabs = parse_list<SessionTab>(R"([{"scroll_x": 120, "scroll_y": 1e16, "split_ratio": 0.25}])").value();
  EXPECT_EQ(tabs[0].scroll_x, 120.0);
  const std::string text = json::to_text(tabs[0], json::Style::compact);
  EXPECT_NE(text.find(R"("scroll_x":120.0,"scroll_y":1e+16,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("split_ratio":0.25})"), std::string::npos) << text;
  EXPECT_FALSE(parse_list<SessionTab>(R"([{"scroll_x": null}])"));
}

// JSON has no form for NaN or infinity, and the reader refuses null for a float, so a null in the
// output would make the saved tabs unreadable. Each bad value falls back to the default of its own
// member: 0.0 for the scroll positions, 0.5 for the ratio.
TEST(Records, NonFiniteFloatsAreWrittenAsTheMemberDefaultSoTheFileStaysReadable) {
  SessionTab tab;
  tab.url = "https://a.test";
  tab.scroll_x = std::numeric_limits<double>::quiet_NaN();
  tab.scroll_y = std::numeric_limits<double>::infinity();
  tab.split_ratio = -std::numeric_limits<double>::infinity();
  const std::string text = json::to_text(std::vector<SessionTab>{tab});
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  auto back = parse_list<SessionTab>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->at(0).scroll_x, 0.0);
  EXPECT_EQ(back->at(0).scroll_y, 0.0);
  EXPECT_EQ(back->at(0).split_ratio, 0.5);
}

// An absent perms and an explicit null both read as no value, and no value is written as null,
// which keeps it distinct from a stored 0. The largest accepted value is 255; the error table
// covers 256.
TEST(Records, SiteRuleDefaultsAndPermissionBits) {
  auto rules = parse_list<SiteRule>(R"([{"host": "a.test"}, {"perms": 255}, {"perms": null}])").value();
  EXPECT_TRUE(rules[0].protection);
  EXPECT_TRUE(rules[0].youtube);
  EXPECT_EQ(rules[0].perms, std::nullopt);
  EXPECT_EQ(rules[1].perms, 255);
  EXPECT_EQ(json::to_text(rules[0]),
            "{\n  \"host\": \"a.test\",\n  \"protection\": true,\n  \"youtube\": true,\n  \"perms\": null\n}");
}

struct Bad {
  std::string text;
  std::string error;  // message before " at line"
};

// The appended " at line " makes the expected text match the entire message, not just its
// beginning, while leaving the position open. The ASSERT has to come first because error() may not
// be called on a result that holds a value; it also ends the table at the first input that is
// wrongly accepted.
template <class T>
void expect_refused(const std::vector<Bad>& cases) {
  for (const Bad& c : cases) {
    auto result = parse_list<T>(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_TRUE(result.error().starts_with(c.error + " at line ")) << c.text << " -> " << result.error();
  }
}

// Covers range, type, duplicate and syntax errors on one record type. A repeated member is refused
// even when both values are null, so "already seen" does not depend on the value stored.
TEST(Records, ReaderErrors) {
  expect_refused<SiteRule>({
      {R"([{"perms": 256}])", "invalid value: integer `256`, expected u8"},
      {R"([{"perms": -1}])", "invalid value: integer `-1`, expected u8"},
      {R"([{"perms": 1.5}])", "invalid type: floating point `1.5`, expected u8"},
      {R"([{"perms": null, "perms": null}])", "duplicate field `perms`"},
      {R"({})", "invalid type: map, expected a sequence"},
      {R"(["a.test"])", "invalid type: string \"a.test\", expected struct SiteRule"},
      {R"([{"host": "a"},])", "trailing comma"},
      {R"([{"host": "a"})", "EOF while parsing a list"},
      {R"([{"host" "a"}])", "expected `:`"},
      {R"([{"host": "a" "x": 1}])", "expected `,` or `}`"},
  });
  // All three members are required here, in contrast to a session tab. With both url and ts absent
  // the report names url, the first one missing in member order. A short array is an error that
  // states its length.
  expect_refused<HistoryEntry>({
      {R"([{"url": "u", "title": "t"}])", "missing field `ts`"},
      {R"([{"title": "t"}])", "missing field `url`"},
      {R"([{"url": "u", "title": "t", "ts": -1}])", "invalid value: integer `-1`, expected u64"},
      {R"([{"url": "u", "title": "t", "ts": 1.5}])", "invalid type: floating point `1.5`, expected u64"},
      {R"([{"url": null, "title": "t", "ts": 1}])", "invalid type: null, expected a string"},
      {R"([["u", "t"]])", "invalid length 2, expected struct HistoryEntry with 3 elements"},
  });
  expect_refused<Bookmark>({
      {R"([["u"]])", "invalid length 1, expected struct Bookmark with 2 elements"},
      {R"([[]])", "invalid length 0, expected struct Bookmark with 2 elements"},
  });
  // The numbers 0 and 1 do not pass as booleans, and a wrong element inside an inner list refuses
  // the outer list as well.
  expect_refused<SessionTab>({
      {R"([{"pinned": 0}])", "invalid type: integer `0`, expected a boolean"},
      {R"([{"pinned": 1}])", "invalid type: integer `1`, expected a boolean"},
      {R"([{"nav_history": ["a", 2]}])", "invalid type: integer `2`, expected a string"},
      {R"([{} {}])", "expected `,` or `]`"},
  });
}

TEST(Records, NamesAreMatchedExactlyAfterUnescaping) {
  auto tabs = parse_list<SessionTab>(R"([{"\u0075rl": "https://a.test", "URL": "x", "extra": {"a": [1, {"b": []}]}}])");
  ASSERT_TRUE(tabs) << tabs.error();
  EXPECT_EQ(tabs->at(0).url, "https://a.test");
  EXPECT_EQ(json::to_text(tabs->at(0)).find("extra"), std::string::npos);
}

// A list may mix array-form and object-form tabs. On output both become objects, indented to match
// their depth.
TEST(Records, NestedTabListsUseTheSameRulesOneLevelDeeper) {
  auto sets = parse_list<SavedSet>(R"([{"name": "n", "tabs": [["https://a.test"], {"url": "https://b.test"}]}])");
  ASSERT_TRUE(sets) << sets.error();
  ASSERT_EQ(sets->at(0).tabs.size(), 2u);
  const std::string text = json::to_text(*sets);
  EXPECT_NE(text.find("\n    \"tabs\": [\n      {\n        \"url\": \"https://a.test\",\n"), std::string::npos)
      << text;
  // Here the array form is nested: the fourth value is the tab list, whose tab is itself an array,
  // and the last value is the active index.
  auto workspaces = parse_list<Workspace>(R"([[7, "w", "star", [["https://a.test"]], 3]])").value();
  EXPECT_EQ(workspaces[0].id, 7u);
  EXPECT_EQ(workspaces[0].tabs[0].url, "https://a.test");
  EXPECT_EQ(workspaces[0].active, 3u);
}

// The first position is the version, so ["x", 3] fails on its type and takes the valid {} before
// it down too. An empty object yields version 2 and the light theme, and a row of twelve values is
// refused as too long.
TEST(Records, ThemeProfilesUseTheirOwnDefaults) {
  auto themes = json::parse<std::vector<settings::ThemeProfile>>(R"([{}, ["x", 3]])");
  ASSERT_FALSE(themes);  // version must be a number
  auto ok = json::parse<std::vector<settings::ThemeProfile>>(R"([{}, [3, "x"]])").value();
  EXPECT_EQ(ok[0].theme, "light");
  EXPECT_EQ(ok[0].version, 2u);
  EXPECT_EQ(ok[1].version, 3u);
  EXPECT_EQ(ok[1].name, "x");
  auto twelve = json::parse<std::vector<settings::ThemeProfile>>(
      R"([[2, "n", "dark", "#000000", "#000000", "pill", 1, "arial", 60, 0, "none", 1]])");
  EXPECT_FALSE(twelve);
}

}  // namespace
}  // namespace lumra::storage
