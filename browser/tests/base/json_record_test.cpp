/*
 * Declares records the way storage code would and checks how they are read from JSON and written
 * back. Each struct has a json_record overload returning its field list, and that list drives
 * reading and writing alike. A parse starts from the record's defaults, fills in members by name
 * or by position, and stops at the first fault with a line and column. The later tests cover
 * nesting depth, round trips, the second set of names used by the UI, and the rule that a failed
 * read leaves its target alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_record.hpp"
#include "base/json_value.hpp"

// Records shaped like the profile's own, declared the way the storage code
// declares them.
namespace demo {
namespace json = lumra::json;

// The initialisers are the defaults for members absent from the JSON, so changing one changes what
// existing text reads as: {} gives split_ratio 0.5. None of these members is required.
struct SessionTab {
  std::string url;
  std::string title;
  bool pinned = false;
  std::string group;
  double scroll_x = 0.0;
  double scroll_y = 0.0;
  std::vector<std::string> nav_history;
  std::uint64_t nav_pos = 0;
  std::string favicon;
  std::string split_url;
  std::string split_title;
  bool split_flipped = false;
  double split_ratio = 0.5;
  bool operator==(const SessionTab&) const = default;
};
// The overload is found through the namespace of the type inside Tag, so it must live in demo
// beside SessionTab. Declaring it here lets later records hold a SessionTab before its field list
// is defined.
const json::Record<SessionTab>& json_record(json::Tag<SessionTab>);

struct HistoryEntry {
  std::string url;
  std::string title;
  std::uint64_t ts = 0;
  bool operator==(const HistoryEntry&) const = default;
};
const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>);

struct Bookmark {
  std::string url;
  std::string title;
  bool operator==(const Bookmark&) const = default;
};
const json::Record<Bookmark>& json_record(json::Tag<Bookmark>);

struct SiteRule {
  std::string host;
  bool protection = true;
  bool youtube = true;
  // Empty and 0 are different values: null or an absent member gives empty, and empty is written
  // as null.
  std::optional<std::uint8_t> perms;
  bool operator==(const SiteRule&) const = default;
};
const json::Record<SiteRule>& json_record(json::Tag<SiteRule>);

struct Workspace {
  std::uint64_t id = 0;
  std::string name;
  std::vector<SessionTab> tabs;
  bool operator==(const Workspace&) const = default;
};
const json::Record<Workspace>& json_record(json::Tag<Workspace>);

struct Prefs {
  std::string search_engine = "google";
  std::int32_t particles_wind = 0;
  std::uint32_t particles_count = 60;
  bool operator==(const Prefs&) const = default;
};
Prefs default_prefs() { return Prefs{}; }
const json::Record<Prefs>& json_record(json::Tag<Prefs>);

struct Store {
  std::uint32_t version = 3;
  std::vector<HistoryEntry> history;
  std::vector<Bookmark> bookmarks;
  Prefs settings;
  std::vector<SessionTab> session;
  std::uint64_t session_active = 0;
  std::vector<SiteRule> site_rules;
  std::vector<Workspace> workspaces;
  std::optional<std::uint64_t> workspace_active;
  std::unordered_map<std::string, std::string> profile_colors;
  bool operator==(const Store&) const = default;
};
// The starting point for reading a Store: with {"settings":{"search_engine":"ddg"}} the other
// settings keep the values set here, particles_count 60 among them.
Store default_store() {
  Store s;
  s.settings = default_prefs();
  return s;
}
const json::Record<Store>& json_record(json::Tag<Store>);

const json::Record<SessionTab>& json_record(json::Tag<SessionTab>) {
  // Built once on the first call, then shared by reference. The order of this list is part of the
  // format: it gives the positions in the array form, the order of the output and the indexes that
  // find returns. Moving a field would put the values of array-form text into the wrong members.
  static const json::Record<SessionTab> r{"SessionTab", {
      json::field("url", &SessionTab::url),
      json::field("title", &SessionTab::title),
      json::field("pinned", &SessionTab::pinned),
      json::field("group", &SessionTab::group),
      json::field("scroll_x", &SessionTab::scroll_x),
      json::field("scroll_y", &SessionTab::scroll_y),
      json::field("nav_history", &SessionTab::nav_history),
      json::field("nav_pos", &SessionTab::nav_pos),
      json::field("favicon", &SessionTab::favicon),
      json::field("split_url", &SessionTab::split_url),
      json::field("split_title", &SessionTab::split_title),
      json::field("split_flipped", &SessionTab::split_flipped),
      json::field("split_ratio", &SessionTab::split_ratio),
  }};
  return r;
}
const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>) {
  // A required member is not filled from its initialiser: [{}] fails with missing field `url`, the
  // first absent one in this list. In array form, too few elements give a length error instead.
  static const json::Record<HistoryEntry> r{"HistoryEntry", {
      json::field("url", &HistoryEntry::url, {.required = true}),
      json::field("title", &HistoryEntry::title, {.required = true}),
      json::field("ts", &HistoryEntry::ts, {.required = true}),
  }};
  return r;
}
const json::Record<Bookmark>& json_record(json::Tag<Bookmark>) {
  static const json::Record<Bookmark> r{"Bookmark", {
      json::field("url", &Bookmark::url, {.required = true}),
      json::field("title", &Bookmark::title, {.required = true}),
  }};
  return r;
}
const json::Record<SiteRule>& json_record(json::Tag<SiteRule>) {
  static const json::Record<SiteRule> r{"SiteRule", {
      json::field("host", &SiteRule::host),
      json::field("protection", &SiteRule::protection),
      json::field("youtube", &SiteRule::youtube),
      json::field("perms", &SiteRule::perms),
  }};
  return r;
}
const json::Record<Workspace>& json_record(json::Tag<Workspace>) {
  static const json::Record<Workspace> r{"Workspace", {
      json::field("id", &Workspace::id),
      json::field("name", &Workspace::name),
      json::field("tabs", &Workspace::tabs),
  }};
  return r;
}
const json::Record<Prefs>& json_record(json::Tag<Prefs>) {
  // The second argument supplies the defaults. find and to_value can use either name, but reading
  // JSON matches search_engine and not searchEngine.
  static const json::Record<Prefs> r{"Prefs", &default_prefs, {
      json::field("search_engine", &Prefs::search_engine, {.ui_name = "searchEngine"}),
      json::field("particles_wind", &Prefs::particles_wind, {.ui_name = "particlesWind"}),
      json::field("particles_count", &Prefs::particles_count, {.ui_name = "particlesCount"}),
  }};
  return r;
}
const json::Record<Store>& json_record(json::Tag<Store>) {
  // session_active and workspace_active are both 64-bit, but UsizeCodec makes the first report
  // `expected usize` where the second reports `expected u64`.
  static const json::Record<Store> r{"Store", &default_store, {
      json::field("version", &Store::version),
      json::field("history", &Store::history),
      json::field("bookmarks", &Store::bookmarks),
      json::field("settings", &Store::settings),
      json::field("session", &Store::session),
      json::field<json::UsizeCodec>("session_active", &Store::session_active),
      json::field("site_rules", &Store::site_rules),
      json::field("workspaces", &Store::workspaces),
      json::field("workspace_active", &Store::workspace_active),
      json::field("profile_colors", &Store::profile_colors),
  }};
  return r;
}
}  // namespace demo

namespace json = lumra::json;
using demo::Bookmark;
using demo::HistoryEntry;
using demo::SessionTab;
using demo::SiteRule;
using demo::Store;

namespace {

// Returns a marker instead of an error when the text parses, so a case that should fail but does
// not shows up as a plain text mismatch.
template <class T>
std::string error_of(std::string_view text) {
  auto r = json::parse<T>(text);
  return r ? std::string("<read>") : r.error();
}

}  // namespace

// The column depends on what was found. A scalar of the wrong type is read first and reported at
// its last byte, so null in {"history":null} gives 15. An opening bracket is left unread, so {} in
// the same place gives 11, the colon before it.
TEST(JsonRecord, ErrorTextsCarryTheMessageLineAndColumn) {
  // A repeated name is reported before its value is read, at column 22 for the closing quote of
  // the second "version"; a blank after the name is counted too, which gives 12 and not 11 in the
  // multi-line case. Store has ten members, so in array form an eleventh element, the 7 at column
  // 33, counts as trailing characters, while a bare comma there is a trailing comma.
  const struct {
    // Floating-point input is not turned into an integer: 3.0 and 1e3 are refused for u32 although
    // they are whole. An integer out of range, such as 4294967296 (2^32), is a value error and not
    // a type error.
    const char* text;
    // Unknown members such as x are skipped but must still be well formed. Their faults are worded
    // differently: [1,} inside x says "expected value", while [7,] read as the record itself says
    // "trailing comma". A byte order mark is not skipped and fails at column 1.
    const char* error;
  } store_cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"5", "invalid type: integer `5`, expected struct Store at line 1 column 1"},
      {"\"x\"", "invalid type: string \"x\", expected struct Store at line 1 column 3"},
      {"null", "invalid type: null, expected struct Store at line 1 column 4"},
      {R"({"version":3,"version":3})", "duplicate field `version` at line 1 column 22"},
      {"{\n  \"version\": 3,\n  \"version\" : 3\n}", "duplicate field `version` at line 3 column 12"},
      {"[7,]", "trailing comma at line 1 column 4"},
      {R"([3,[],[],{},[],0,[],[],null,{}, 7])", "trailing characters at line 1 column 33"},
      {R"([3,[],[],{},[],0,[],[],null,{},])", "trailing comma at line 1 column 32"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {R"({"history":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"history":null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {"{\n  \"version\": \"3\"\n}", "invalid type: string \"3\", expected u32 at line 2 column 16"},
      {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version":3.0})", "invalid type: floating point `3.0`, expected u32 at line 1 column 14"},
      {R"({"version":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 14"},
      {R"({"session_active":-1})", "invalid value: integer `-1`, expected usize at line 1 column 20"},
      {R"({"session_active":true})", "invalid type: boolean `true`, expected usize at line 1 column 22"},
      {R"({"workspace_active":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 23"},
      {R"({"settings":{"particles_wind":-2147483649}})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 41"},
      {R"({"settings":{"particles_count":60.0}})",
       "invalid type: floating point `60.0`, expected u32 at line 1 column 35"},
      {R"({"profile_colors":{"a":1}})", "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"profile_colors":[]})", "invalid type: sequence, expected a map at line 1 column 18"},
      {R"({"version":3)", "EOF while parsing an object at line 1 column 12"},
      {R"({"version")", "EOF while parsing an object at line 1 column 10"},
      {R"({"version" 3})", "expected `:` at line 1 column 12"},
      {R"({"version":3 "x":1})", "expected `,` or `}` at line 1 column 14"},
      {R"({"version":3,})", "trailing comma at line 1 column 14"},
      {R"({"version":3,)", "EOF while parsing a value at line 1 column 13"},
      {R"({version:3})", "key must be a string at line 1 column 2"},
      {R"([3 4])", "expected `,` or `]` at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"({"history":[)", "EOF while parsing a list at line 1 column 12"},
      {R"({"history":[{"url":"a")", "EOF while parsing an object at line 1 column 22"},
      {R"({"ver)", "EOF while parsing a string at line 1 column 5"},
      {R"({"x":[1,}})", "expected value at line 1 column 9"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
  };
  for (const auto& c : store_cases) EXPECT_EQ(error_of<Store>(c.text), c.error) << c.text;
}

TEST(JsonRecord, ElementErrorsNameTheRecordAndThePlace) {
  using History = std::vector<HistoryEntry>;
  using Bookmarks = std::vector<Bookmark>;
  using Tabs = std::vector<SessionTab>;
  using Rules = std::vector<SiteRule>;
  EXPECT_EQ(error_of<History>(R"([{"url":"a","title":"b"}])"), "missing field `ts` at line 1 column 24");
  EXPECT_EQ(error_of<History>(R"([{"title":"b"}])"), "missing field `url` at line 1 column 14");
  EXPECT_EQ(error_of<History>("[{}]"), "missing field `url` at line 1 column 3");
  EXPECT_EQ(error_of<History>("[{\n}\n]"), "missing field `url` at line 2 column 1");
  EXPECT_EQ(error_of<History>(R"([{"url":"a","title":"b","ts":-1}])"),
            "invalid value: integer `-1`, expected u64 at line 1 column 31");
  EXPECT_EQ(error_of<History>(R"([{"url":"a","title":"b","ts":1.5}])"),
            "invalid type: floating point `1.5`, expected u64 at line 1 column 32");
  // 2^64 is one past the u64 range, so it is taken as floating point and gives a type error,
  // unlike 256 for a u8 below, which stays an integer and gives a value error.
  EXPECT_EQ(error_of<History>(R"([{"url":"a","title":"b","ts":18446744073709551616}])"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 49");
  // Both members are required, so a short array fails at its closing bracket, column 6, with the
  // number of elements found. An extra element fails where it begins, at column 11 two cases
  // below.
  EXPECT_EQ(error_of<Bookmarks>(R"([["a"]])"),
            "invalid length 1, expected struct Bookmark with 2 elements at line 1 column 6");
  EXPECT_EQ(error_of<Bookmarks>("[[]]"), "invalid length 0, expected struct Bookmark with 2 elements at line 1 column 3");
  EXPECT_EQ(error_of<Bookmarks>(R"([["a","b","c"]])"), "trailing characters at line 1 column 11");
  EXPECT_EQ(error_of<Tabs>("[1]"), "invalid type: integer `1`, expected struct SessionTab at line 1 column 2");
  EXPECT_EQ(error_of<Tabs>("{}"), "invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(error_of<Tabs>(R"([{"url":null}])"), "invalid type: null, expected a string at line 1 column 12");
  EXPECT_EQ(error_of<Tabs>(R"([{"pinned":0}])"), "invalid type: integer `0`, expected a boolean at line 1 column 12");
  EXPECT_EQ(error_of<Tabs>(R"([{"pinned":1}])"), "invalid type: integer `1`, expected a boolean at line 1 column 12");
  EXPECT_EQ(error_of<Tabs>(R"([{"scroll_x":"1"}])"),
            "invalid type: string \"1\", expected f64 at line 1 column 16");
  EXPECT_EQ(error_of<Tabs>(R"([{"scroll_x":null}])"), "invalid type: null, expected f64 at line 1 column 17");
  EXPECT_EQ(error_of<Tabs>(R"([{"scroll_x":1e400}])"), "number out of range at line 1 column 18");
  EXPECT_EQ(error_of<Tabs>(R"([{"nav_history":["a",1]}])"),
            "invalid type: integer `1`, expected a string at line 1 column 22");
  EXPECT_EQ(error_of<Tabs>("[{\"url\":\"a\nb\"}]"),
            "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0");
  EXPECT_EQ(error_of<Tabs>(R"([{"url":"a\x"}])"), "invalid escape at line 1 column 12");
  EXPECT_EQ(error_of<Tabs>(R"([{"url":"\ud800"}])"), "unexpected end of hex escape at line 1 column 16");
  EXPECT_EQ(error_of<Tabs>(R"([{"url":"\udc00"}])"), "lone leading surrogate in hex escape at line 1 column 15");
  // Invalid UTF-8 is reported at the closing quote, column 11, not at the bad byte in column 10.
  EXPECT_EQ(error_of<Tabs>("[{\"url\":\"\xff\"}]"), "invalid unicode code point at line 1 column 11");
  EXPECT_EQ(error_of<Rules>(R"([{"perms":256}])"), "invalid value: integer `256`, expected u8 at line 1 column 13");
  EXPECT_EQ(error_of<Rules>(R"([{"perms":-1}])"), "invalid value: integer `-1`, expected u8 at line 1 column 12");
  EXPECT_EQ(error_of<Rules>(R"([{"perms":2.0}])"), "invalid type: floating point `2.0`, expected u8 at line 1 column 13");
  // A repeat is judged by having seen the name, not by the stored value, since a first null leaves
  // perms looking unset.
  EXPECT_EQ(error_of<Rules>(R"([{"perms":null,"perms":null}])"), "duplicate field `perms` at line 1 column 22");
  // The first fault ends the read; a later one is never looked at.
  EXPECT_EQ(error_of<Rules>(R"([{"perms":null,"perms":true}, 5])"), "duplicate field `perms` at line 1 column 22");
  EXPECT_EQ(error_of<History>(R"([{"url":"a","title":"b","ts":1}, {"url":"a","url":5}])"),
            "duplicate field `url` at line 1 column 49");
}

TEST(JsonRecord, MissingMembersTakeTheirDefaults) {
  auto tab = json::parse<SessionTab>("{}");
  ASSERT_TRUE(tab.has_value());
  EXPECT_EQ(*tab, SessionTab{});
  EXPECT_EQ(tab->split_ratio, 0.5);

  auto rule = json::parse<SiteRule>(R"({"host":"example.org"})");
  ASSERT_TRUE(rule.has_value());
  EXPECT_TRUE(rule->protection);
  EXPECT_TRUE(rule->youtube);
  EXPECT_FALSE(rule->perms.has_value());
  EXPECT_EQ(json::to_text(*rule),
            "{\n  \"host\": \"example.org\",\n  \"protection\": true,\n  \"youtube\": true,\n  \"perms\": null\n}");

  auto store = json::parse<Store>(R"({"version":3,"settings":{"search_engine":"ddg"}})");
  ASSERT_TRUE(store.has_value());
  Store expected = demo::default_store();
  expected.settings.search_engine = "ddg";
  EXPECT_EQ(*store, expected);
  EXPECT_EQ(*json::parse<Store>("{}"), demo::default_store());
  // No member of Store is required, so an empty array is valid and leaves the defaults in place;
  // [7] below then sets version alone.
  EXPECT_EQ(*json::parse<Store>(" [ ] "), demo::default_store());
  EXPECT_EQ(json::parse<Store>("[7]")->version, 7u);
}

TEST(JsonRecord, ArrayFormTakesMembersInDeclarationOrder) {
  auto tab = json::parse<SessionTab>(R"(["https://a.example/"])");
  ASSERT_TRUE(tab.has_value());
  EXPECT_EQ(tab->url, "https://a.example/");
  EXPECT_EQ(tab->split_ratio, 0.5);

  // Thirteen elements fill thirteen members, so a fourteenth, the 0 at column 57 below, is
  // trailing characters. The integer 1 is accepted for the f64 scroll_x, though 1.5 would not be
  // accepted for an integer member.
  auto full = json::parse<SessionTab>(R"(["u","t",true,"g",1,2.5,["x"],1,"f","su","st",true,0.25])");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->scroll_x, 1.0);
  EXPECT_EQ(full->nav_history, std::vector<std::string>{"x"});
  EXPECT_EQ(full->split_ratio, 0.25);
  EXPECT_EQ(error_of<SessionTab>(R"(["u","t",true,"g",1,2.5,["x"],1,"f","su","st",true,0.25,0])"),
            "trailing characters at line 1 column 57");

  auto entries = json::parse<std::vector<HistoryEntry>>(R"([["a","b",5],{"ts":6,"title":"d","url":"c"}])");
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, (std::vector<HistoryEntry>{{"a", "b", 5}, {"c", "d", 6}}));

  // Nested lists read with the same rules in either form.
  auto ws = json::parse<demo::Workspace>(R"([4,"w",[["u1"],{"url":"u2"}]])");
  ASSERT_TRUE(ws.has_value());
  ASSERT_EQ(ws->tabs.size(), 2u);
  EXPECT_EQ(ws->tabs[1].url, "u2");
}

TEST(JsonRecord, NamesMatchExactlyAfterUnescapingAndUnknownMembersAreSkipped) {
  auto store = json::parse<Store>(R"({"vers\u0069on":7,"Version":9,"x":{"a":[1,{"b":null}]},"y":"\ud83d\ude00"})");
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_EQ(store->version, 7u);
  // Unknown members are not written back.
  EXPECT_EQ(json::to_text(*store).find("\"x\""), std::string::npos);

  auto entry = json::parse<std::vector<HistoryEntry>>(R"([{"URL":"x","url":"a","title":"b","ts":1}])");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ((*entry)[0].url, "a");
}

TEST(JsonRecord, DeepUnknownMemberIsSkippedWithoutNestingLimit) {
  // Deep enough that one nested function call per level could exhaust the stack, so skipping must
  // track open containers some other way.
  const int depth = 200000;
  // Even levels open a list and odd levels an object, closed in reverse, so the kind of each open
  // level must be remembered. Level 199999 is odd, which makes the innermost container an object.
  auto deep = [&](std::string_view innermost) {
    std::string text = "{\"deep\":";
    for (int i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += innermost;
    for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
    return text + ",\"version\":5}";
  };
  auto store = json::parse<Store>(deep("0"));
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_EQ(store->version, 5u);
  // Skipped values must still be well-formed.
  auto bad = json::parse<Store>(deep("0,"));
  ASSERT_FALSE(bad.has_value());
  // {"deep": takes 8 bytes, each [ one and each {"k": five, 600008 in all. The 0 is then column
  // 600009, its comma 600010 and the } standing where a key should be 600011, hence + 3. With
  // nothing inserted that } moves up to 600009, hence + 1.
  const std::size_t innermost = 8 + 100000 * 1 + 100000 * 5;  // offset of the innermost value
  EXPECT_EQ(bad.error(), "key must be a string at line 1 column " + std::to_string(innermost + 3));
  EXPECT_EQ(error_of<Store>(deep("")), "expected value at line 1 column " + std::to_string(innermost + 1));
}

TEST(JsonRecord, ReadValuesNestUpTo128Levels) {
  auto nested = [](int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
  };
  // The limit applies to values that are kept: 128 open lists pass, and the 129th bracket fails at
  // its own column, before a closing one is reached.
  EXPECT_TRUE(json::parse_value(nested(128)).has_value());
  EXPECT_EQ(json::parse_value(nested(129)).error(), "recursion limit exceeded at line 1 column 129");
  // The record itself takes the first level.
  using Deep = std::vector<std::vector<std::vector<std::uint8_t>>>;
  EXPECT_TRUE(json::parse<Deep>("[[[1]]]").has_value());
  // The 1000 levels under x do not count towards the limit, because an unknown member is skipped
  // and not built.
  std::string in_store = R"({"x":)" + nested(1000) + R"(,"workspaces":[{"tabs":[{"nav_history":[]}]}]})";
  EXPECT_TRUE(json::parse<Store>(in_store).has_value());
}

TEST(JsonRecord, WritesEveryMemberInDeclarationOrder) {
  Store s = demo::default_store();
  s.site_rules.push_back({"localhost", true, false, 5});
  // A single entry keeps the expected text independent of the iteration order of unordered_map.
  s.profile_colors["p1"] = "#112233";
  EXPECT_EQ(json::to_text(s),
            "{\n"
            "  \"version\": 3,\n"
            "  \"history\": [],\n"
            "  \"bookmarks\": [],\n"
            "  \"settings\": {\n"
            "    \"search_engine\": \"google\",\n"
            "    \"particles_wind\": 0,\n"
            "    \"particles_count\": 60\n"
            "  },\n"
            "  \"session\": [],\n"
            "  \"session_active\": 0,\n"
            "  \"site_rules\": [\n"
            "    {\n"
            "      \"host\": \"localhost\",\n"
            "      \"protection\": true,\n"
            "      \"youtube\": false,\n"
            "      \"perms\": 5\n"
            "    }\n"
            "  ],\n"
            "  \"workspaces\": [],\n"
            "  \"workspace_active\": null,\n"
            "  \"profile_colors\": {\n"
            "    \"p1\": \"#112233\"\n"
            "  }\n"
            "}");

  SessionTab tab;
  tab.url = "https://a.example/";
  tab.scroll_x = 120;
  // A whole double keeps a fraction or an exponent in the output, 120.0 and 1e+16, and so still
  // reads as floating point.
  tab.scroll_y = 1e16;
  EXPECT_EQ(json::to_text(std::vector<SessionTab>{tab}, json::Style::compact),
            R"([{"url":"https://a.example/","title":"","pinned":false,"group":"","scroll_x":120.0,)"
            R"("scroll_y":1e+16,"nav_history":[],"nav_pos":0,"favicon":"","split_url":"","split_title":"",)"
            R"("split_flipped":false,"split_ratio":0.5}])");
}

TEST(JsonRecord, WriteThenReadGivesAnEqualRecord) {
  Store s = demo::default_store();
  s.version = 4;
  // Mixes quotes, a tab, a control byte and a two-byte letter. In a C++ literal \x takes all hex
  // digits that follow, so a letter from A to F in place of Я would change the byte.
  s.history = {{"https://a/", "A \"q\"\t\x01Я", 17}};
  s.bookmarks = {{"u", ""}};
  s.settings.particles_wind = -100;
  SessionTab tab;
  tab.url = "x";
  tab.nav_history = {"a", "b"};
  tab.scroll_y = 0.1;
  // Neither 1/3 nor 0.1 is exact in binary, so the output needs enough digits to read back as the
  // same double.
  tab.split_ratio = 1.0 / 3.0;
  s.session = {tab, SessionTab{}};
  s.session_active = 1;
  s.workspaces = {{1, "W", {tab}}};
  // The highest u64, which would not survive a detour through a signed 64-bit integer or a double.
  s.workspace_active = 18446744073709551615ull;
  s.site_rules = {{"h", false, true, std::nullopt}, {"g", true, true, 0}};
  s.profile_colors = {{"a", "#000000"}, {"b", "#ffffff"}};
  for (json::Style style : {json::Style::indented, json::Style::compact}) {
    auto back = json::parse<Store>(json::to_text(s, style));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);
  }
}

TEST(JsonRecord, UiNamesServeTheViewModelAndSingleMemberChanges) {
  const auto& rec = json_record(json::Tag<demo::Prefs>{});
  demo::Prefs p;
  // The value sorts its keys, as nlohmann::json does by default, so this order differs from that
  // of to_text, which follows the declaration.
  EXPECT_EQ(json::dump(json::to_value(p, json::Names::ui)),
            R"({"particlesCount":60,"particlesWind":0,"searchEngine":"google"})");
  EXPECT_EQ(json::dump(json::to_value(p)), R"({"particles_count":60,"particles_wind":0,"search_engine":"google"})");

  // The result is the field's position, 1 for the second, which is what read_member and
  // write_member take. Without a second argument the persisted names are searched, so a UI name
  // gives npos.
  EXPECT_EQ(rec.find("particlesWind", json::Names::ui), 1u);
  EXPECT_EQ(rec.find("particles_wind"), 1u);
  EXPECT_EQ(rec.find("particlesWind"), json::npos);
  EXPECT_EQ(rec.find("Particles_wind"), json::npos);

  json::Reader ok("-42");
  // Changes one member from a bare JSON value; finish is still needed to refuse text after it.
  ASSERT_TRUE(rec.read_member(ok, p, 1) && ok.finish());
  EXPECT_EQ(p.particles_wind, -42);
  json::Reader bad("\"x\"");
  EXPECT_FALSE(rec.read_member(bad, p, 2));
  EXPECT_EQ(bad.error_text(), "invalid type: string \"x\", expected u32 at line 1 column 3");
  EXPECT_EQ(p.particles_count, 60u);

  json::Writer w(json::Style::compact);
  rec.write_member(w, p, 1);
  EXPECT_EQ(w.take(), "-42");

  // The persisted names are the only ones a file may use.
  EXPECT_EQ(json::parse<demo::Prefs>(R"({"searchEngine":"x"})")->search_engine, "google");
  auto from = json::from_value<demo::Prefs>(nlohmann::json{{"search_engine", "bing"}, {"particles_count", 10}});
  ASSERT_TRUE(from.has_value());
  EXPECT_EQ(from->search_engine, "bing");
  EXPECT_EQ(from->particles_count, 10u);
}

TEST(JsonRecord, FailedReadLeavesTheTargetUnchanged) {
  // The first entry reads well before the second fails, so filling list directly would have lost
  // "keep"; the target may change only once the whole read has succeeded.
  std::vector<HistoryEntry> list{{"keep", "me", 1}};
  json::Reader r(R"([{"url":"a","title":"b","ts":2},{"url":"c"}])");
  EXPECT_FALSE(json::read(r, list));
  EXPECT_EQ(list, (std::vector<HistoryEntry>{{"keep", "me", 1}}));
  EXPECT_FALSE(r.finish());
  EXPECT_EQ(r.error_text(), "missing field `title` at line 1 column 43");
}
