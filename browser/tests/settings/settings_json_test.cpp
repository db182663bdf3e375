/*
 * Settings travel through JSON both ways here: parse turns text into a Settings, while to_text and
 * array_form turn a Settings back into text. Input may be an object or a positional array; what it
 * leaves out is expected to keep its default, and a refusal comes back as text with a line and
 * column. changed_settings supplies values that strain an encoding, and default_settings is the
 * baseline for partial input. Adding a member to the record changes the newline total below, and a
 * new last member changes the expected ending too.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.hpp"
#include "settings/settings_json.hpp"
#include "support/fake_secret_codec.hpp"

namespace lumra::settings {
namespace {

// The reader can fail in read_settings or afterwards in finish. The short circuit skips finish
// once the read has failed, so the first error is the one returned.
std::expected<Settings, std::string> parse(std::string_view text) {
  json::Reader r(text);
  Settings s;
  if (!read_settings(r, s) || !r.finish()) return std::unexpected(r.error_text());
  return s;
}

// The default writer style gives each member its own line, indented by two spaces; the checks on
// line counts and member order depend on that.
std::string to_text(const Settings& s) {
  json::Writer w;
  write_settings(w, s);
  return w.take();
}

// Every member's value in declaration order, as the array form.
std::string array_form(const Settings& s, std::string_view extra = {}) {
  json::Writer w(json::Style::compact);
  const auto& record = settings_record();
  w.begin_array();
  for (std::size_t i = 0; i < record.size(); ++i) record.write_member(w, s, i);
  // Goes in as raw JSON after the last member, so "1" makes the array one element longer than the
  // record.
  if (!extra.empty()) w.raw(extra);
  w.end_array();
  return w.take();
}

// 18446744073709551615 is 2^64 - 1, the largest value a u64 holds. The status mixes multi-byte
// text with a quote, a backslash, a newline and a control byte. The first and last members are
// changed so that both ends of the written text can be checked.
Settings changed_settings() {
  Settings s = default_settings();
  s.search_engine = "own";
  s.particles_wind = -100;
  s.ms_freed_total_mb = 18446744073709551615ull;
  s.ms_fast = {"example.org", "a.test"};
  s.profile_status = "Кавычка \" слэш \\ строка\n\x01 конец";
  s.userscripts_max_storage_mb = 50;
  return s;
}

TEST(SettingsJson, EmptyObjectAndEmptyArrayAreTheDefaultRecord) {
  EXPECT_EQ(parse("{}").value(), default_settings());
  EXPECT_EQ(parse("[]").value(), default_settings());
  EXPECT_EQ(parse(" \n{ } ").value(), default_settings());
}

TEST(SettingsJson, WrittenRecordReadsBackEqual) {
  // Lives until the test body ends, so each write and read in the loop happens while it is in
  // scope.
  testing::ScopedFakeSecretCodec codec;
  for (const Settings& s : {default_settings(), changed_settings()}) {
    const std::string text = to_text(s);
    auto back = parse(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
    // Stricter than comparing the records: equality skips the stored secret bookkeeping, whereas
    // this needs the second write to give the same bytes.
    EXPECT_EQ(to_text(*back), text);
  }
}

TEST(SettingsJson, WriterPrintsEveryMemberInOrderWithTheFileEscapes) {
  const std::string text = to_text(changed_settings());
  EXPECT_TRUE(text.starts_with("{\n  \"search_engine\": \"own\",\n  \"homepage\": \"lumra://newtab\",\n"));
  EXPECT_TRUE(text.ends_with("\n  \"userscripts_max_storage_mb\": 50\n}"));
  EXPECT_NE(text.find("\n  \"particles_wind\": -100,\n"), std::string::npos);
  // An empty list stays on its member's line as [], while a filled one puts each item on its own
  // line.
  EXPECT_NE(text.find("\n  \"ms_exceptions\": [],\n  \"ms_fast\": [\n    \"example.org\",\n    \"a.test\"\n  ],\n"),
            std::string::npos);
  EXPECT_NE(text.find(R"("profile_status": "Кавычка \" слэш \\ строка\n\u0001 конец",)"), std::string::npos);
  // One line per member, the closing brace, and three lines of ms_fast.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 168 + 1 + 3);
}

TEST(SettingsJson, ObjectMembersInAnyOrderReadTheSame) {
  const Settings s = changed_settings();
  // Reverse the member lines of the written object.
  std::string text = to_text(s);
  json::Writer w;
  const auto& record = settings_record();
  w.begin_object();
  // The test sees i before the decrement, so the body runs from size - 1 down to 0 and the
  // unsigned index does not wrap inside it.
  for (std::size_t i = record.size(); i-- > 0;) {
    w.key(record.field(i).name());
    record.write_member(w, s, i);
  }
  w.end_object();
  EXPECT_EQ(parse(w.take()).value(), s);
}

TEST(SettingsJson, ArrayFormTakesMembersInDeclarationOrder) {
  // Three elements reach the first three members; the others must keep their defaults.
  auto three = parse(R"(["own", "https://example.org", "light"])").value();
  Settings expected = default_settings();
  expected.search_engine = "own";
  expected.homepage = "https://example.org";
  expected.theme = "light";
  EXPECT_EQ(three, expected);

  const Settings s = changed_settings();
  EXPECT_EQ(parse(array_form(s)).value(), s);

  auto too_long = parse(array_form(s, "1"));
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("trailing characters at line 1 column ")) << too_long.error();
}

struct BadCase {
  const char* text;
  const char* error;  // the message before " at line"
};

class SettingsJsonRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(SettingsJsonRefuses, WithTheReaderText) {
  auto result = parse(GetParam().text);
  ASSERT_FALSE(result) << GetParam().text;
  EXPECT_TRUE(result.error().starts_with(std::string(GetParam().error) + " at line "))
      << GetParam().text << " -> " << result.error();
}

// The limits are missed by one: 4294967296 is 2^32, just above u32, and -2147483649 is just below
// the lowest i32. 60.0 is refused although it is whole, because the written form decides the type.
// A value under an unknown key must still be valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsJsonRefuses,
    ::testing::Values(BadCase{R"({"snow": true, "snow": 1})", "duplicate field `snow`"},
                      BadCase{R"({"particles_count": -1})", "invalid value: integer `-1`, expected u32"},
                      BadCase{R"({"particles_count": 4294967296})",
                              "invalid value: integer `4294967296`, expected u32"},
                      BadCase{R"({"particles_count": 60.0})", "invalid type: floating point `60.0`, expected u32"},
                      BadCase{R"({"particles_wind": -2147483649})",
                              "invalid value: integer `-2147483649`, expected i32"},
                      BadCase{R"({"ms_exceptions": ["a", 1]})", "invalid type: integer `1`, expected a string"},
                      BadCase{R"({"theme": null})", "invalid type: null, expected a string"},
                      BadCase{R"({"snow": 1})", "invalid type: integer `1`, expected a boolean"},
                      BadCase{R"({"unknown": [1, }]})", "expected value"},
                      BadCase{R"("dark")", "invalid type: string \"dark\", expected struct Settings"},
                      BadCase{"null", "invalid type: null, expected struct Settings"},
                      BadCase{"", "EOF while parsing a value"},
                      BadCase{R"({"snow": true,})", "trailing comma"}));

TEST(SettingsJson, UnknownMembersAreSkippedWhateverTheyHold) {
  // Keys match by exact spelling, so Snow and particlesCount are unknown, and Snow does not make
  // the later snow a duplicate.
  auto s = parse(R"({"Snow": true, "particlesCount": 5, "x": {"deep": [[[{"a": null}]]]}, "snow": true})");
  ASSERT_TRUE(s) << s.error();
  Settings expected = default_settings();
  expected.snow = true;
  EXPECT_EQ(*s, expected);
}

TEST(SettingsJson, KeysMatchAfterEscapesAreDecoded) {
  EXPECT_TRUE(parse(R"({"sn\u006fw": true})").value().snow);
}

TEST(SettingsJson, NegativeWindSurvivesWriteAndRead) {
  auto s = parse(R"({"particles_wind": -100})").value();
  EXPECT_EQ(s.particles_wind, -100);
  EXPECT_EQ(parse(to_text(s)).value().particles_wind, -100);
}

}  // namespace
}  // namespace lumra::settings
