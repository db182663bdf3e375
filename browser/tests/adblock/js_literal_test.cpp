/*
 * Pins the exact text that comes out when strings are written into a script as literals or arrays,
 * from quotes and control characters to script end tags, non-ASCII letters and invalid UTF-8.
 */
#include "adblock/rules/js_literal.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumra::adblock {
namespace {

TEST(JsStringLiteral, EscapesEverythingThatCouldEndOrBreakAScript) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The NUL case passes its length, 5, since otherwise the string would end at the zero byte.
  // U+1F600 does not fit in 16 bits, so it becomes the pair d83d, de00.
  for (const auto& c : std::vector<Case>{
           {"plain.test", R"("plain.test")"},
           {"a\"b", R"("a\"b")"},
           {"a\\b", R"("a\\b")"},
           {"line\nbreak\r\t\b\f", R"("line\nbreak\r\t\b\f")"},
           {std::string("nul\0x", 5), R"("nul\u0000x")"},
           {"\x1f\x7f", R"("\u001f\u007f")"},
           {"</script><script>alert(1)</script>", R"("<\/script><script>alert(1)<\/script>")"},
           {"a<b/c", R"("a<b/c")"},
           {"sep\u2028par\u2029", R"("sep\u2028par\u2029")"},
           {"д", R"("\u0434")"},
           {"\U0001F600", R"("\ud83d\ude00")"},
           {"bad\xff", R"("bad\ufffd")"},
           {"", R"("")"},
       }) {
    EXPECT_EQ(js_string_literal(c.text), c.literal);
  }
}

TEST(JsStringArray, JoinsLiteralsWithoutBlanks) {
  EXPECT_EQ(js_string_array(std::vector<std::string>{}), "[]");
  EXPECT_EQ(js_string_array(std::vector<std::string>{"a", "b\"", "c\\"}), R"(["a","b\"","c\\"])");
}

}  // namespace
}  // namespace lumra::adblock
