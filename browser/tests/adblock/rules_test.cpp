/*
 * Pins down the text forms of a rule set: the compact canonical text that is hashed, the indented
 * text that is saved, and the JSON the parser accepts or refuses. Fixed strings and digests guard
 * the canonical form, because a change of a single byte there would make fingerprints already
 * stored in files stop matching. Parsing and hashing are tested as a pair: different layouts of
 * the same values must give one hash, and a changed value must give another. The built-in set is
 * checked by its counts and by the shape of its entries. It also supplies the values for members a
 * document leaves out.
 */
#include "adblock/rules/rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace lumra::adblock {
namespace {

// Both scalar fields are set explicitly and the lists stay empty, which keeps the expected texts
// short and the digest reproducible.
Rules tiny_rules() {
  Rules r;
  r.version = "1";
  r.updated = 0;
  return r;
}

// If one of these digests changes, the canonical text has changed, and files saved earlier would
// be taken for damaged ones.
TEST(RulesHash, CanonicalVectors) {
  Rules tiny = tiny_rules();
  EXPECT_EQ(canonical_rules_text(tiny),
            R"({"version":"1","updated":0,"ad_fields":[],"ad_renderers":[],"cosmetic":[],)"
            R"("blocked_hosts":[],"youtube_paths":[],"sha256":""})");
  EXPECT_EQ(canonical_rules_text(tiny).size(), 124u);
  EXPECT_EQ(rules_hash(tiny), "727bf2cc1225584d1a928839fa5e7bc2e6dea6a3979f84e1b481db2fa34e60b3");

  // Every escape of the canonical form, the largest `updated`, non-ASCII and
  // DEL written as they are, and a stored fingerprint that takes no part.
  Rules rich;
  // A quote, a backslash and a line feed: each is written as a backslash pair.
  rich.version = "v\"2\\\n";
  // This is 2^64 - 1. It must come out digit for digit, which a detour through a double would not
  // manage.
  rich.updated = 18446744073709551615ull;
  rich.ad_fields = {"a\x01\x1f\t\b\f\r"};
  rich.ad_renderers = {"r/\x7f"};
  rich.cosmetic = {R"([id^="x"])"};
  rich.blocked_hosts = {"x.test", "д.test"};
  rich.youtube_paths = {{"youtube.com", "/pagead/"}, {"Y", ""}};
  rich.sha256 = "ignored";
  std::string canon = canonical_rules_text(rich);
  EXPECT_EQ(canon,
            "{\"version\":\"v\\\"2\\\\\\n\",\"updated\":18446744073709551615,"
            "\"ad_fields\":[\"a\\u0001\\u001f\\t\\b\\f\\r\"],\"ad_renderers\":[\"r/\x7f\"],"
            "\"cosmetic\":[\"[id^=\\\"x\\\"]\"],\"blocked_hosts\":[\"x.test\",\"д.test\"],"
            "\"youtube_paths\":[[\"youtube.com\",\"/pagead/\"],[\"Y\",\"\"]],\"sha256\":\"\"}");
  // The size is in bytes: the Cyrillic letter in the second host counts as two, since it is
  // written as UTF-8 and not escaped.
  EXPECT_EQ(canon.size(), 244u);
  EXPECT_EQ(rules_hash(rich), "f9d325f69265189361611cb5f8c5dcc27e9960510432ee2538b3c5f7b3dda394");
}

// Three spellings of one rule set are parsed: a compact object, a spaced and reordered object with
// extra content, and an array. The hash is taken from the parsed record, never from the source
// text, so the three agree.
TEST(RulesHash, DependsOnValuesOnlyNotOnLayoutOrderOrUnknownMembers) {
  auto a = parse_rules(R"({"version":"7","updated":5,"ad_fields":["x"],"ad_renderers":[],"cosmetic":[".a"],
                           "blocked_hosts":["h.test"],"youtube_paths":[["y.test","/p"]],"sha256":""})");
  // The unknown member holds nested values and a null, so skipping it means stepping over a whole
  // subtree. The stored fingerprint differs from the one in the first document and has no effect
  // either.
  auto b = parse_rules(R"(
    {
      "youtube_paths": [ [ "y.test", "/p" ] ],
      "future_member": {"nested": [1, 2, {"x": null}]},
      "sha256": "whatever is stored",
      "blocked_hosts": [ "h.test" ],
      "cosmetic": [ ".a" ], "ad_renderers": [ ],
      "ad_fields": ["x"], "updated": 5, "version": "7"
    }
  )");
  // In the array form position replaces the name: version, updated, ad_fields, ad_renderers,
  // cosmetic, blocked_hosts, youtube_paths. The eighth place, the fingerprint, may be left off.
  auto c = parse_rules(R"(["7",5,["x"],[],[".a"],["h.test"],[["y.test","/p"]]])");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(rules_hash(*a), rules_hash(*b));
  EXPECT_EQ(rules_hash(*a), rules_hash(*c));

  // One character of any list entry changes it.
  for (auto change : std::vector<void (*)(Rules&)>{
           [](Rules& r) { r.ad_fields[0] = "y"; }, [](Rules& r) { r.cosmetic[0] = ".b"; },
           [](Rules& r) { r.blocked_hosts[0] = "h.tesu"; }, [](Rules& r) { r.youtube_paths[0].path = "/q"; },
           [](Rules& r) { r.youtube_paths[0].host = "z.test"; }, [](Rules& r) { r.version = "8"; },
           [](Rules& r) { r.updated = 6; }}) {
    // A new copy for each change, so that one field differs at a time and the changes cannot add
    // up or cancel out.
    Rules changed = *a;
    change(changed);
    EXPECT_NE(rules_hash(changed), rules_hash(*a));
  }
}

// The stored value is compared without regard to letter case and surrounding white space, but its
// digits must match in full.
TEST(RulesHash, VerifyAcceptsCaseAndBlanksButNotOtherLengths) {
  Rules r = tiny_rules();
  std::string hash = rules_hash(r);
  std::string upper = hash;
  std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::string& stored : {hash, upper, " \n" + hash + "\r\n "}) {
    r.sha256 = stored;
    EXPECT_TRUE(verify_rules_hash(r)) << stored;
  }
  // Besides the empty and blank values these are 63 digits, 65 digits, and 64 digits with the last
  // one replaced. The digest of this record ends in 3, as the vector above shows, so writing 0
  // there really makes it wrong.
  for (const std::string& stored : {std::string(), std::string("   "), hash.substr(1), hash + "0", hash.substr(0, 63) + "0"}) {
    r.sha256 = stored;
    EXPECT_FALSE(verify_rules_hash(r)) << stored;
  }
}

// A document may name just the members it wants to change, and the others are filled from the
// built-in set. The fingerprint is not made up for it, so such a document parses but does not
// verify.
TEST(ParseRules, MissingMembersTakeTheBuiltInValues) {
  Rules builtin = builtin_rules();
  auto empty = parse_rules(" {} \n");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->version, builtin.version);
  EXPECT_EQ(empty->blocked_hosts, builtin.blocked_hosts);
  EXPECT_EQ(empty->youtube_paths, builtin.youtube_paths);
  EXPECT_EQ(empty->sha256, "");
  EXPECT_GE(empty->updated, builtin.updated);  // the time of reading
  EXPECT_FALSE(verify_rules_hash(*empty));

  // An array may stop early: the two values given are taken in order and the places after them
  // fall back to the built-in lists.
  auto short_array = parse_rules(R"(["9.9", 42])");
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_EQ(short_array->version, "9.9");
  EXPECT_EQ(short_array->updated, 42u);
  EXPECT_EQ(short_array->ad_fields, builtin.ad_fields);
  EXPECT_EQ(short_array->ad_renderers, builtin.ad_renderers);
  EXPECT_EQ(short_array->cosmetic, builtin.cosmetic);
  EXPECT_EQ(short_array->blocked_hosts, builtin.blocked_hosts);
}

TEST(ParseRules, RefusesMalformedDocuments) {
  // The entries cover path pairs of the wrong length, shape or type, numbers that are negative,
  // fractional or one above the 64-bit maximum, a list of mixed types, a repeated member, a ninth
  // array element, text after the document, and no text at all. Each refuses the whole document:
  // no usable part is kept.
  for (const char* text : {
           R"({"youtube_paths":[["a"]]})",
           R"({"youtube_paths":[["a","b","c"]]})",
           R"({"youtube_paths":[{"host":"a","path":"b"}]})",
           R"({"youtube_paths":[["a",1]]})",
           R"({"updated":-1})",
           R"({"updated":1.5})",
           R"({"updated":18446744073709551616})",
           R"({"cosmetic":[".a", 3]})",
           R"({"version":"1","version":"2"})",
           R"(["1",0,[],[],[],[],[],"",null])",
           R"({} x)",
           R"()",
       }) {
    EXPECT_FALSE(parse_rules(text)) << text;
  }
  // Both values are equal, so the repetition itself is the error, and the message has to name the
  // member.
  auto dup = parse_rules(R"({"cosmetic":[],"cosmetic":[]})");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("duplicate field `cosmetic`"), std::string::npos) << dup.error();
}

// These counts change together with the built-in lists, so an edit to the lists needs an edit
// here.
TEST(BuiltinRules, HoldTheDocumentedSets) {
  Rules r = builtin_rules();
  EXPECT_EQ(r.version, "2026.11.27");
  EXPECT_EQ(r.ad_fields.size(), 21u);
  EXPECT_EQ(r.ad_renderers.size(), 18u);
  ASSERT_EQ(r.cosmetic.size(), 42u);
  ASSERT_EQ(r.blocked_hosts.size(), 121u);
  EXPECT_EQ(r.youtube_paths.size(), 9u);
  EXPECT_EQ(r.sha256, "");
  // From index 27 on, two selectors are built from the first two blocked hosts. Reordering the
  // host list would change them as well.
  EXPECT_EQ(r.cosmetic[27], "iframe[src*=\"" + r.blocked_hosts[0] + "\"]");
  EXPECT_EQ(r.cosmetic[28], "iframe[src*=\"" + r.blocked_hosts[1] + "\"]");
  EXPECT_EQ(r.cosmetic.back(), ".cookie-consent-banner ~ .ads");

  // A set drops repeats, so the equal size shows that no host is listed twice.
  std::set<std::string> distinct(r.blocked_hosts.begin(), r.blocked_hosts.end());
  EXPECT_EQ(distinct.size(), 121u);
  std::map<int, int> by_labels;
  for (const auto& h : r.blocked_hosts) {
    EXPECT_TRUE(h.size() >= 4 && h.size() <= 22) << h;
    // Hosts are kept in lower case with no scheme, path or wildcard, which the allowed characters
    // enforce.
    EXPECT_TRUE(std::ranges::all_of(h, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; })) << h;
    EXPECT_NE(h.front(), '.');
    // The number of labels is the number of dots plus one: a.b.test has two dots and counts under
    // 3. The expected groups add up to the full list, 99 + 21 + 1 = 121.
    ++by_labels[static_cast<int>(std::ranges::count(h, '.')) + 1];
  }
  EXPECT_EQ(by_labels, (std::map<int, int>{{2, 99}, {3, 21}, {4, 1}}));
}

// The layout is two spaces per level, empty lists on one line and no line feed at the end.
TEST(RulesFileText, PrettyPrintedInDeclarationOrder) {
  Rules r = tiny_rules();
  r.cosmetic = {".a", ".b"};
  r.youtube_paths = {{"y.test", "/p"}};
  // The text carries the fingerprint exactly as the record has it, even a value that could not be
  // a real one. Parsing does not check it either, so the round trip below gives back an equal
  // record.
  r.sha256 = "ab";
  EXPECT_EQ(rules_file_text(r),
            "{\n"
            "  \"version\": \"1\",\n"
            "  \"updated\": 0,\n"
            "  \"ad_fields\": [],\n"
            "  \"ad_renderers\": [],\n"
            "  \"cosmetic\": [\n"
            "    \".a\",\n"
            "    \".b\"\n"
            "  ],\n"
            "  \"blocked_hosts\": [],\n"
            "  \"youtube_paths\": [\n"
            "    [\n"
            "      \"y.test\",\n"
            "      \"/p\"\n"
            "    ]\n"
            "  ],\n"
            "  \"sha256\": \"ab\"\n"
            "}");
  auto back = parse_rules(rules_file_text(r));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r);
}

}  // namespace
}  // namespace lumra::adblock
