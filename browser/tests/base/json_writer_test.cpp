/*
 * Pins the exact text that the JSON writer and the value serializer produce, and what the parser
 * accepts and reports. The first tests feed single numbers and strings to format_f64 and escape;
 * the layout tests then drive a Writer through begin, key, value and end calls and read the
 * finished text with take. The last tests go through nlohmann values: dump must print them with
 * the same float and escape rules as the Writer, and parse_value must keep number kinds apart.
 * Comparisons are made on whole strings, so a changed blank, digit or error column fails a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_value.hpp"
#include "base/json_writer.hpp"

namespace json = lumra::json;

// A whole number keeps a ".0" so that it still reads as a float. The switch to exponent form lies
// between 0.00001 and 0.000001 on the small side, and between 1e15 and 1e16 on the large side.
// Exponents carry a plus sign when positive and have no padding zeros, as in 1e+16 and 1e-6. NaN
// and the infinities have no JSON form and become null.
TEST(JsonWriter, FloatsUseShortestDigitsPlainFromExponentMinus5To15) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {120.0, "120.0"},
      {0.5, "0.5"},
      {0.25, "0.25"},
      {12.25, "12.25"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.001234, "0.001234"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {123456789.125, "123456789.125"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {2.5e100, "2.5e+100"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2.5e-10, "-2.5e-10"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // Comparing text is what tells 0.0 from -0.0, since the two are equal as doubles.
  for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.value), c.text) << c.text;
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(json::escape("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(json::escape("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  // The length is passed because the text begins with a NUL byte; built from the bare literal, the
  // string would be empty.
  EXPECT_EQ(json::escape(std::string("\x00\x01\x0b\x1f", 4)), R"("\u0000\u0001\u000b\u001f")");
  // Slash, DEL, non-ASCII and the line separators stay as they are.
  EXPECT_EQ(json::escape("/\x7f Ж \u2028\u2029 😀"), "\"/\x7f Ж \u2028\u2029 😀\"");
  EXPECT_EQ(json::escape(""), "\"\"");
  // The example text: quote, tab, U+0001 and a Cyrillic letter.
  EXPECT_EQ(json::escape("\"\t\x01Я"), "\"\\\"\\t\\u0001Я\"");
}

// Long texts are scanned a word at a time: a character to escape is found at
// every position around the word edges, and bytes at 0x7f and above, which
// come near the tested ranges, never count as one.
TEST(JsonWriter, EscapesAtEveryPositionOfLongTexts) {
  // Each entry pairs a character with its expected output. Those that map to themselves sit next
  // to the escaped ones: blank is 0x20, just above the control range, '!' and '#' enclose the
  // quote, and ']' follows the backslash.
  const std::pair<char, std::string> cases[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x00', "\\u0000"}, {'\x1f', "\\u001f"}, {'\x7f', "\x7f"},
      {'\x80', "\x80"}, {'\xff', "\xff"}, {' ', " "}, {'!', "!"}, {'#', "#"}, {']', "]"},
  };
  for (const auto& [c, escaped] : cases) {
    // With eight-byte words, 27 bytes make three full words and three bytes over, so the character
    // also lands in the tail that does not fill a word.
    for (std::size_t at = 0; at < 27; ++at) {
      std::string text(27, 'x');
      text[at] = c;
      // Two letters of two bytes each replace bytes 23 to 26, so the length stays 27 and bytes
      // above 0x7f are present in each run.
      text.replace(text.size() - 4, 4, "\xd0\xaf\xd0\xaf");  // Cyrillic at the end
      // The Cyrillic tail has just overwritten a character placed at 23 or later, so it is put
      // back. This cuts a letter in half, which does no harm here because the expected text is cut
      // from the same bytes.
      if (at >= 23) text[at] = c;
      const std::string want = "\"" + text.substr(0, at) + escaped + text.substr(at + 1) + "\"";
      EXPECT_EQ(json::escape(text), want) << "char " << int(static_cast<unsigned char>(c)) << " at " << at;
    }
  }
  // Two whole words of quotes.
  std::string quotes = "\"";
  // Sixteen quotes become 32 characters, plus the two that enclose the result.
  for (int i = 0; i < 16; ++i) quotes += "\\\"";
  EXPECT_EQ(json::escape(std::string(16, '"')), quotes + "\"");
}

// Entries are indented two blanks per level and a closing bracket returns to the level of its
// opener. Empty containers stay on one line as [] or {}, both as a member value and inside an
// array.
TEST(JsonWriter, IndentedLayoutPutsEveryEntryOnItsOwnLine) {
  json::Writer w;
  w.begin_object();
  w.key("version");
  w.u64(3);
  w.key("history");
  w.begin_array();
  w.end_array();
  w.key("site_rules");
  w.begin_array();
  w.begin_object();
  w.key("host");
  w.string("localhost");
  w.key("protection");
  w.boolean(true);
  w.key("youtube");
  w.boolean(false);
  w.key("perms");
  w.u64(5);
  w.end_object();
  w.end_array();
  w.key("workspace_active");
  w.null();
  w.key("nested");
  w.begin_array();
  w.begin_array();
  w.i64(-7);
  w.f64(0.5);
  w.end_array();
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("profile_colors");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(w.take(),
            "{\n"
            "  \"version\": 3,\n"
            "  \"history\": [],\n"
            "  \"site_rules\": [\n"
            "    {\n"
            "      \"host\": \"localhost\",\n"
            "      \"protection\": true,\n"
            "      \"youtube\": false,\n"
            "      \"perms\": 5\n"
            "    }\n"
            "  ],\n"
            "  \"workspace_active\": null,\n"
            "  \"nested\": [\n"
            "    [\n"
            "      -7,\n"
            "      0.5\n"
            "    ],\n"
            "    {}\n"
            "  ],\n"
            "  \"profile_colors\": {}\n"
            "}");
}

// The blank inside "a b" must survive: the compact style drops layout blanks, not those in
// strings.
TEST(JsonWriter, CompactLayoutHasNoBlanks) {
  json::Writer w(json::Style::compact);
  w.begin_object();
  w.key("tabs");
  w.begin_array();
  w.begin_object();
  w.key("url");
  w.string("a b");
  w.key("nav");
  w.begin_array();
  w.end_array();
  w.end_object();
  w.end_array();
  w.key("active");
  w.u64(0);
  w.end_object();
  EXPECT_EQ(w.take(), R"({"tabs":[{"url":"a b","nav":[]}],"active":0})");
}

// The one Writer is used twice: the second result holds the array alone, so take also empties the
// writer for a new document. The raw text goes in as it stands and is not laid out again, yet it
// still gets the comma and indent of an array entry.
TEST(JsonWriter, TopLevelScalarsAndRawValues) {
  json::Writer w;
  w.string("x");
  EXPECT_EQ(w.take(), "\"x\"");
  w.begin_array();
  w.raw("{\"a\":1}");
  w.u64(18446744073709551615ull);
  w.end_array();
  EXPECT_EQ(w.take(), "[\n  {\"a\":1},\n  18446744073709551615\n]");
}

// Members are assigned out of order and come out sorted, because nlohmann::json keeps objects in a
// sorted map. The float 1.0 prints as 1.0 while the integer 3 stays 3, so the stored kind decides
// the form.
TEST(JsonValue, RuntimeJsonIsCompactWithSortedMembersAndOurFloatForm) {
  nlohmann::json v;
  v["zoom"] = 1.0;
  v["active"] = 3;
  v["tabs"] = nlohmann::json::array({"a\u2028", nullptr, false});
  v["big"] = 1e16;
  v["neg"] = -4;
  v["nested"] = {{"b", 1}, {"a", "\x01/"}};
  EXPECT_EQ(json::dump(v),
            "{\"active\":3,\"big\":1e+16,\"neg\":-4,\"nested\":{\"a\":\"\\u0001/\",\"b\":1},"
            "\"tabs\":[\"a\u2028\",null,false],\"zoom\":1.0}");
  // The style argument defaults to compact in the other calls, so the indented layout has to be
  // asked for.
  EXPECT_EQ(json::dump(nlohmann::json::object(), json::Style::indented), "{}");
  EXPECT_EQ(json::dump(nlohmann::json{{"a", nlohmann::json::array({1})}}, json::Style::indented),
            "{\n  \"a\": [\n    1\n  ]\n}");
  // An ordered value keeps its insertion order.
  nlohmann::ordered_json o;
  o["b"] = 1;
  o["a"] = 2;
  EXPECT_EQ(json::dump(o), R"({"b":1,"a":2})");
}

TEST(JsonValue, ParseValueKeepsIntegerKindsAndRefusesBadText) {
  auto v = json::parse_value(R"({"u":18446744073709551615,"i":-5,"f":1.5,"e":1e2,"s":"Ж\u0416","n":null,"a":[true]})");
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_TRUE((*v)["u"].is_number_unsigned());
  EXPECT_EQ((*v)["u"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE((*v)["i"].is_number_integer());
  EXPECT_EQ((*v)["i"].get<std::int64_t>(), -5);
  EXPECT_TRUE((*v)["e"].is_number_float());
  EXPECT_EQ((*v)["s"], "ЖЖ");
  // Kinds survive the round trip: 1e2 was read as a float and is written as 100.0, while the
  // largest unsigned value keeps all 20 digits, which a double could not hold.
  EXPECT_EQ(json::dump(*v), R"({"a":[true],"e":100.0,"f":1.5,"i":-5,"n":null,"s":"ЖЖ","u":18446744073709551615})");
  // A key given twice keeps the later value.
  EXPECT_EQ(json::dump(*json::parse_value(R"({"k":1,"k":2})")), R"({"k":2})");

  // Columns count from 1 and point at the offending character: in "[1,]" the bracket after the
  // comma is the fourth. When the text ends too early the column is the number of characters read,
  // 0 for empty text and 3 for "nul".
  EXPECT_EQ(json::parse_value("[1,]").error(), "trailing comma at line 1 column 4");
  EXPECT_EQ(json::parse_value("").error(), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(json::parse_value("{} {}").error(), "trailing characters at line 1 column 4");
  EXPECT_EQ(json::parse_value("nul").error(), "EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(json::parse_value("nulx").error(), "expected ident at line 1 column 4");
  EXPECT_EQ(json::parse_value("?").error(), "expected value at line 1 column 1");
}
