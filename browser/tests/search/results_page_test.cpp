/*
 * Pins the HTML that search shows: the result list, the error and empty messages, the two looks
 * and the loading page. The tests render a page from plain values and cut out the part of interest
 * with the two helpers below, so a change elsewhere in the template does not break them. Text that
 * comes from a query or a result is expected in escaped form.
 */
#include "search/results_page.hpp"

#include <gtest/gtest.h>

namespace lumra::search {
namespace {

// Gives the text after the first `from` up to the next `to`. A missing `from` yields a readable
// marker, so the failed comparison names what was not found. A missing `to` makes the count larger
// than the page, and the rest of the page comes back.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
  const auto start = page.find(from);
  if (start == std::string::npos) return "<missing " + from + ">";
  const auto end = page.find(to, start + from.size());
  return page.substr(start + from.size(), end - start - from.size());
}

// The end marker includes the closing body tag, because a closing div alone would already match
// inside the first result.
std::string fragment_of(const std::string& page) { return between(page, "<div class=\"list\">", "</div>\n</body>"); }

TEST(ResultsPage, RendersTheFragmentExactly) {
  const std::vector<SearchResult> results = {
      {"x & y", "https://www.www.example.test/a?b=\"c\"", "snip <b>"},
      {"Empty host", "https:///x", ""},
      {"Script", "javascript:alert(1)", "never shown"},
      {"Кириллица", "http://яндекс.test", ""},
  };
  const std::string page = render_search_results("a<b", results, std::nullopt, false);
  EXPECT_EQ(fragment_of(page),
            "<div class=\"res\"><div class=\"idx\">1</div><div class=\"body\"><div class=\"host\"><span "
            "class=\"fav\">E</span>example.test</div><a class=\"title\" "
            "href=\"https://www.www.example.test/a?b=&quot;c&quot;\">x &amp; y</a><div class=\"snip\">snip "
            "&lt;b&gt;</div></div></div>"
            "<div class=\"res\"><div class=\"idx\">2</div><div class=\"body\"><div class=\"host\"><span "
            "class=\"fav\">\u2022</span></div><a class=\"title\" href=\"https:///x\">Empty host</a><div "
            "class=\"snip\"></div></div></div>"
            "<div class=\"res\"><div class=\"idx\">3</div><div class=\"body\"><div class=\"host\"><span "
            "class=\"fav\">я</span>яндекс.test</div><a class=\"title\" href=\"http://яндекс.test\">Кириллица</a><div "
            "class=\"snip\"></div></div></div>");
  EXPECT_EQ(between(page, "<title>", "</title>"), "Поиск — a&lt;b");
  EXPECT_EQ(between(page, "<body class=\"", "\""), "dark");
  EXPECT_NE(page.find("найдено 3 · поиск LUMRA"), std::string::npos);
  // The byte-order mark must come before the doctype.
  EXPECT_TRUE(page.starts_with("\xEF\xBB\xBF<!DOCTYPE html>"));
  EXPECT_EQ(page.find("javascript:"), std::string::npos);
}

TEST(ResultsPage, EmptyListsAndErrorsAndTheLightLook) {
  const std::string nothing = render_search_results("q", {}, std::nullopt, true);
  EXPECT_EQ(fragment_of(nothing), "<div class=\"err\">Ничего не нашлось. Попробуй переформулировать запрос.</div>");
  EXPECT_EQ(between(nothing, "<body class=\"", "\""), "light");

  const std::string failed = render_search_results("q", {}, std::string(kNoBackendAnswer), false);
  // The same empty list gives a different message once an error text is passed.
  EXPECT_EQ(fragment_of(failed),
            "<div class=\"err\">Не удалось получить результаты: нет ответа от поискового бэкенда</div>");
  EXPECT_NE(failed.find("найдено 0"), std::string::npos);

  // The placeholders are filled in turn over the growing text.
  const std::string tricky = render_search_results("{{THEME}}", {}, std::nullopt, true);
  // The query goes in before the theme, so a query that spells the theme placeholder is itself
  // replaced by light.
  EXPECT_EQ(between(tricky, "<em>", "</em>"), "light");
}

TEST(ResultsPage, LoadingPageShowsTheEscapedQuery) {
  const std::string page = render_loading_page("a<b");
  EXPECT_NE(page.find("Ищем: a&lt;b"), std::string::npos);
  EXPECT_EQ(page.find("{{QUERY}}"), std::string::npos);
}

}  // namespace
}  // namespace lumra::search
