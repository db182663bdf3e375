/*
 * Feeds short JSON texts to json::Reader and checks the values read and the exact error text,
 * position included. In an array the caller asks next_element before each item and ends with
 * end_array; in an object next_key, colon and the value come before end_object. All calls act on
 * one reader that remembers its first failure, so finish comes last and tells whether the whole
 * text was read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/json_reader.hpp"

namespace json = lumra::json;

TEST(JsonReader, ScalarsAndTheirTypeErrors) {
  std::string s;
  json::Reader a(R"( "a\"\\\/\b\f\n\r\t\u0416\ud83d\ude00Ж" )");
  ASSERT_TRUE(a.read_string(s));
  EXPECT_EQ(s, "a\"\\/\b\f\n\r\tЖ😀Ж");
  EXPECT_TRUE(a.finish());

  bool b = false;
  json::Reader t("true");
  EXPECT_TRUE(t.read_bool(b) && b);
  json::Reader n("null");
  EXPECT_FALSE(n.read_bool(b));
  EXPECT_EQ(n.error_text(), "invalid type: null, expected a boolean at line 1 column 4");

  std::int64_t i = 0;
  json::Reader lo("-9223372036854775808");
  EXPECT_TRUE(lo.read_i64(i));
  EXPECT_EQ(i, INT64_MIN);
  json::Reader hi("9223372036854775808");
  EXPECT_FALSE(hi.read_i64(i));
  EXPECT_EQ(hi.error_text(), "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  json::Reader i32("2147483648");
  EXPECT_FALSE(i32.read_i64(i, "i32", INT32_MIN, INT32_MAX));
  EXPECT_EQ(i32.error_text(), "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
  // An integer has no negative zero, so -0 counts as floating point and gives a type error, not a
  // range error.
  json::Reader minus_zero("-0");
  std::uint64_t u = 0;
  EXPECT_FALSE(minus_zero.read_u64(u));
  EXPECT_EQ(minus_zero.error_text(), "invalid type: floating point `-0.0`, expected u64 at line 1 column 2");

  double d = 0;
  // Underflow is accepted, 1e-400 becoming 0.0, whereas -1e309 below is an error rather than
  // infinity. 2^64 fits no 64-bit integer but is still a valid f64.
  for (auto [text, value] : {std::pair{"120", 120.0}, {"-1.5", -1.5}, {"2E-3", 0.002}, {"1e-400", 0.0},
                             {"18446744073709551616", 18446744073709551616.0}, {"0.1", 0.1}}) {
    json::Reader r(text);
    ASSERT_TRUE(r.read_f64(d) && r.finish()) << text << ": " << r.error_text();
    EXPECT_EQ(d, value) << text;
  }
  json::Reader big("-1e309");
  EXPECT_FALSE(big.read_f64(d));
  EXPECT_EQ(big.error_text(), "number out of range at line 1 column 6");
  json::Reader strange("-x");
  EXPECT_FALSE(strange.read_f64(d));
  EXPECT_EQ(strange.error_text(), "invalid number at line 1 column 2");
  json::Reader text_found("\"a\\tb\"");
  EXPECT_FALSE(text_found.read_f64(d));
  EXPECT_EQ(text_found.error_text(), "invalid type: string \"a\\tb\", expected f64 at line 1 column 6");
}

TEST(JsonReader, NullHandlingForOptionalValues) {
  json::Reader r("[null, 5]");
  std::uint64_t u = 0;
  ASSERT_TRUE(r.begin_array("a sequence"));
  ASSERT_EQ(r.next_element(), json::Reader::Next::item);
  EXPECT_TRUE(r.take_null());
  ASSERT_EQ(r.next_element(), json::Reader::Next::item);
  // take_null must leave the 5 unread when it returns false, or read_u64 would have nothing to
  // read.
  EXPECT_FALSE(r.take_null());
  EXPECT_TRUE(r.read_u64(u));
  EXPECT_EQ(r.next_element(), json::Reader::Next::end);
  EXPECT_TRUE(r.end_array());
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(u, 5u);
}

TEST(JsonReader, MapsKeepTheLaterValueOfARepeatedKey) {
  json::Reader r(R"({"a":"1","b":"2","a":"3"})");
  std::map<std::string, std::string> m;
  // m[key] creates the entry the first time and gives back the same string later, so "a" goes from
  // 1 to 3.
  ASSERT_TRUE(r.read_object("a map", [&](const std::string& key) { return r.read_string(m[key]); }));
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
}

TEST(JsonReader, UnplacedErrorsArePlacedWhenTheirContainerEnds) {
  // A check made after the members were read reports just after the "}".
  json::Reader r("{\"a\": 1 }  ");
  ASSERT_TRUE(r.begin_object("struct X"));
  std::string key;
  ASSERT_EQ(r.next_key(key), json::Reader::Next::item);
  ASSERT_TRUE(r.colon() && r.skip_value());
  ASSERT_EQ(r.next_key(key), json::Reader::Next::end);
  // fail stores a message without a position; end_object adds one after reading the brace at
  // column 9.
  r.fail(json::Reader::missing_field("b"));
  EXPECT_FALSE(r.end_object());
  EXPECT_EQ(r.error_text(), "missing field `b` at line 1 column 9");
  EXPECT_FALSE(r.finish());
  EXPECT_EQ(r.error_text(), "missing field `b` at line 1 column 9");

  // With no container to close, finish supplies the position, and column 0 shows that nothing was
  // read.
  json::Reader top("1");
  top.fail("custom");
  EXPECT_FALSE(top.finish());
  EXPECT_EQ(top.error_text(), "custom at line 1 column 0");

  json::Reader here("  x");
  EXPECT_EQ(here.peek(), 'x');
  // fail_here fixes the position at once: column 2 counts the two blanks passed, not the x, which
  // is still unread.
  here.fail_here("bad x");
  EXPECT_EQ(here.error_text(), "bad x at line 1 column 2");
  // Sticky: nothing reads after a failure.
  std::string s;
  EXPECT_FALSE(here.read_string(s));
  EXPECT_EQ(here.error_text(), "bad x at line 1 column 2");
}

TEST(JsonReader, SkipValueAcceptsAnyWellFormedValue) {
  for (const char* text : {"null", "true", "false", "-0.5e+3", "\"\\u0000\\ud800\"", "[]", "{}",
                           R"([1,{"a":[{}],"b":"x"},[[null]]])", " { \"k\" : [ 1 , 2 ] } "}) {
    json::Reader r(text);
    EXPECT_TRUE(r.skip_value() && r.finish()) << text << ": " << r.error_text();
  }
  // A wrong byte is reported at its own column, as the ] of [1,] at 4. When the input ends too
  // early, the column is the number of bytes read, 3 for [[].
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"[1,]", "expected value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[[]", "EOF while parsing a list at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
  };
  for (const auto& c : bad) {
    json::Reader r(c.text);
    EXPECT_FALSE(r.skip_value() && r.finish()) << c.text;
    EXPECT_EQ(r.error_text(), c.error) << c.text;
  }
}

TEST(JsonReader, LinesAndColumnsCountBytesAfterTheLastLineBreak) {
  json::Reader r("[\n  \"Жж\",\n\ttrue x");
  ASSERT_TRUE(r.begin_array("a sequence"));
  std::string s;
  bool b = false;
  ASSERT_EQ(r.next_element(), json::Reader::Next::item);
  ASSERT_TRUE(r.read_string(s));
  ASSERT_EQ(r.next_element(), json::Reader::Next::item);
  ASSERT_TRUE(r.read_bool(b));
  EXPECT_EQ(r.next_element(), json::Reader::Next::error);
  EXPECT_EQ(r.error_text(), "expected `,` or `]` at line 3 column 7");
}
