/*
 * Checks how search result pages become lists of title, address and snippet. Each test passes a
 * page, stored as a fixture or built in place, to one of the two parsers and compares the list in
 * page order. The parsers fetch nothing here and report an unusable page as an empty list.
 */
#include "search/result_parsers.hpp"

#include <gtest/gtest.h>

#include "fixture_server.hpp"

namespace lumra::search {
namespace {

using test::fixture;

TEST(DdgParser, HtmlPageDecodesWrappersAndKeepsOnlyWebTargets) {
  const auto results = parse_ddg_results(fixture("ddg_html.html"));
  // Adverts, relative links and javascript:, data: and file: targets behind
  // the redirect wrapper are all left out.
  const std::vector<SearchResult> expected = {
      {"Docs & Guides", "https://docs.test/a b", "All about котики and more"},
      {"Cats — При", "https://cats.test/page?x=1&y=2", "Second snippet"},
      {"Plain %zz", "https://plain.test/%zz?q=a+b", ""},
  };
  // The expected addresses are in decoded form: the first holds a bare space, while %zz in the
  // third is no valid escape and stays as text. A result without a snippet carries the empty text.
  EXPECT_EQ(results, expected);
}

TEST(DdgParser, LitePageTakesSnippetsFromTheirCellsAndKeepsRepeatedLinks) {
  const std::vector<SearchResult> expected = {
      {"Lite one", "https://lite.test/one", "First lite snippet"},
      {"Lite two", "https://lite.test/two", "Second lite snippet"},
      {"Lite two", "https://lite.test/two", "The same link again"},
  };
  EXPECT_EQ(parse_ddg_results(fixture("ddg_lite.html")), expected);
}

TEST(DdgParser, PagesWithoutUsableResultsGiveNone) {
  // An empty list is also what sends search_scrape on to its next source.
  EXPECT_TRUE(parse_ddg_results(fixture("antibot.html")).empty());
  EXPECT_TRUE(parse_ddg_results(fixture("ddg_empty_titles.html")).empty());
  EXPECT_TRUE(parse_ddg_results("").empty());
}

TEST(DdgParser, StopsAtThirtyAndCutsAnUnboundedSnippetOnACharacter) {
  std::string page;
  for (int i = 0; i < 40; ++i) {
    page += "<a class=\"result__a\" href=\"https://many.test/" + std::to_string(i) + "\">R" + std::to_string(i) + "</a>";
  }
  auto results = parse_ddg_results(page);
  ASSERT_EQ(results.size(), kMaxResults);
  // The links count from 0, so the thirtieth and last one kept is number 29.
  EXPECT_EQ(results.back().url, "https://many.test/29");

  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "я";  // 600 bytes, no closing tag
  // One ASCII letter first puts byte 400 inside a letter.
  results = parse_ddg_results("<a class=\"result__a\" href=\"https://c.test/\">T</a><span class=\"snippet\">x" + cyrillic);
  ASSERT_EQ(results.size(), 1u);
  // The x takes one byte and leaves 399 for two-byte letters. Only 199 of them fit, which is 398
  // bytes, hence the limit minus 2.
  EXPECT_EQ(results[0].snippet, "x" + cyrillic.substr(0, kSnippetBytes - 2));
}

TEST(BraveParser, TitlesFromTheAttributeOrTheTextAndOnlyWebLinks) {
  const std::vector<SearchResult> expected = {
      {"One & only", "https://brave-one.test/start?a=1&b=2", "First brave snippet"},
      {"Second title from text", "https://www.www.brave-two.test/x", ""},
  };
  EXPECT_EQ(parse_brave_results(fixture("brave.html")), expected);
  EXPECT_TRUE(parse_brave_results(fixture("brave_relative.html")).empty());
  // A page with the other engine's markup must give nothing, not a list of stray links.
  EXPECT_TRUE(parse_brave_results(fixture("ddg_html.html")).empty());
}

}  // namespace
}  // namespace lumra::search
