// The toolkit's regular expressions as the userscript matcher's fallback:
// look-around and back-references read as the page reads them, an
// expression neither side's matcher reads matches nothing, and a hostile
// one ends soon, without a match.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/gtk/gtk_platform.hpp"
#include "userscripts/page_match_table.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::platform::gtk {
namespace {

TEST(ToolkitRegex, ReadsWhatTheCoresMatcherRefuses) {
  struct Case {
    const char* expression;
    std::string text;
    std::optional<bool> found;
  };
  const Case cases[] = {
      {"^https://a\\.test/(?!admin)", "https://a.test/shop", true},
      {"^https://a\\.test/(?!admin)", "https://a.test/admin/x", false},
      {"(?<=\\?)debug", "https://a.test/?debug=1", true},
      {"(?<=\\?)debug", "https://a.test/debug", false},
      {"/(\\w+)/\\1/", "https://a.test/x/x/", true},
      {"/(\\w+)/\\1/", "https://a.test/x/y/", false},
      {"\\/путь\\/(?=\\d)", "https://a.test/путь/1", true},
      // A look-behind of no fixed length, a lone parenthesis: not read.
      {"(?<=a+)b", "https://a.test/aab", std::nullopt},
      {"(", "https://a.test/(", std::nullopt},
      {"(?=a", "https://a.test/a", std::nullopt},
      // An address that is not UTF-8 matches nothing.
      {"a(?=b)", "https://a.test/ab\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(regex_search(c.expression, c.text), c.found) << c.expression << " " << c.text;
  EXPECT_EQ(regex_search(std::string_view("a(?=b)\0", 7), "ab"), std::nullopt) << "a NUL never reaches the library";
}

TEST(ToolkitRegex, AHostileExpressionEndsWithoutAMatch) {
  const std::string url = "https://a.test/" + std::string(40, 'a') + "!";
  for (const char* expression : {"^https://a\\.test/(a+)+$", "(?=(a|aa)*$)x", "^(\\w+\\1?)+$"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(regex_search(expression, url), false) << expression;
    // Without the library's limit this takes years; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << expression;
  }
}

// With the toolkit's matcher registered, the browser answers every row of
// the page runtime's table as the page does, look-around rows included.
TEST(ToolkitRegex, ThePageAndTheBrowserAgreeOnEveryCase) {
  userscripts::set_regex_fallback(regex_search);
  const auto cases = userscripts::match_table::page_match_cases();
  int toolkit_rows = 0;
  for (const auto& c : cases) {
    toolkit_rows += c.toolkit ? 1 : 0;
    EXPECT_EQ(userscripts::script_matches_url(c.script, c.url), c.runs) << c.url;
  }
  EXPECT_GE(toolkit_rows, 3);
  // An expression neither matcher reads still matches nothing.
  EXPECT_FALSE(userscripts::include_matches("/(?<=a+)b/", "https://a.test/aab"));
  userscripts::set_regex_fallback(nullptr);
}

}  // namespace
}  // namespace lumra::platform::gtk
