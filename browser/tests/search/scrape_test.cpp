/*
 * Runs the whole search path, from query to finished page, against a local server that plays all
 * the engines. The sources are asked one after another, and the first whose parser returns results
 * supplies the page. When none does, the error page is rendered. The tests look at both ends: the
 * requests the server recorded and the text on the page.
 */
#include "search/scrape.hpp"

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "search/results_page.hpp"

namespace lumra::search {
namespace {

using test::EngineServer;
using test::fixture;

// Keeps the order in which the server recorded the requests, because the order of the sources is
// part of what is checked.
std::vector<std::string> targets(EngineServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.seen()) out.push_back(r.target);
  return out;
}

TEST(SearchScrape, TheFirstSourceWithResultsWinsAndAsksAsABrowser) {
  EngineServer server;
  server.serve("/search", fixture("brave.html"));
  server.serve("/html/", fixture("ddg_html.html"));
  const std::string page = search_scrape("кот a&b", false, SearchEngines::at(server.base()));
  EXPECT_NE(page.find("найдено 2 ·"), std::string::npos);
  EXPECT_NE(page.find("brave-one.test"), std::string::npos);
  const auto seen = server.seen();
  // The html page could have answered as well, but one request shows that the search stopped at
  // the first source.
  ASSERT_EQ(seen.size(), 1u);
  // The query is sent as UTF-8 bytes: к is D0 BA, о is D0 BE and т is D1 82. The space becomes a
  // plus, and the ampersand must be %26 or it would start a new parameter.
  EXPECT_EQ(seen[0].target, "/search?q=%D0%BA%D0%BE%D1%82+a%26b&source=web");
  EXPECT_TRUE(seen[0].user_agent.starts_with("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
  EXPECT_EQ(seen[0].language, "ru-RU,ru;q=0.9,en;q=0.8");
}

TEST(SearchScrape, SourcesWithoutResultsArePassedOverInOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> pages;
    std::vector<std::string> asked;
    std::string shows;
  };
  // A page that arrives but yields no results counts as a failure of its source. In the second row
  // nothing is served at /html/, and the search still moves on. The last row runs through all four
  // sources, the fourth being the html address again without its region parameter.
  const Case cases[] = {
      {"relative links only, then the html page",
       {{"/search", fixture("brave_relative.html")}, {"/html/", fixture("ddg_html.html")}},
       {"/search?q=q&source=web", "/html/?q=q&kl=ru-ru"},
       "docs.test"},
      {"anti-bot pages, then the lite page",
       {{"/search", fixture("antibot.html")}, {"/lite/", fixture("ddg_lite.html")}},
       {"/search?q=q&source=web", "/html/?q=q&kl=ru-ru", "/lite/?q=q"},
       "lite.test"},
      {"only empty titles anywhere",
       {{"/search", fixture("ddg_empty_titles.html")}, {"/html/", fixture("ddg_empty_titles.html")},
        {"/lite/", fixture("antibot.html")}},
       {"/search?q=q&source=web", "/html/?q=q&kl=ru-ru", "/lite/?q=q", "/html/?q=q"},
       "Не удалось получить результаты: нет ответа от поискового бэкенда"},
  };
  for (const auto& c : cases) {
    // A fresh server for each row, so requests of the row before are not counted.
    EngineServer server;
    for (const auto& [path, body] : c.pages) server.serve(path, body);
    const std::string page = search_scrape("q", false, SearchEngines::at(server.base()));
    EXPECT_EQ(targets(server), c.asked) << c.name;
    EXPECT_NE(page.find(c.shows), std::string::npos) << c.name;
  }
}

TEST(SearchScrape, NoAnswerAtAllGivesTheErrorPage) {
  std::string port;
  {
    EngineServer closed;  // a port nobody listens on once it is gone
    // The address is copied out before the block ends and the server is destroyed.
    port = closed.base();
  }
  const std::string page = search_scrape("q", true, SearchEngines::at(port));
  EXPECT_NE(page.find(std::string(kNoBackendAnswer)), std::string::npos);
  EXPECT_NE(page.find("<body class=\"light\">"), std::string::npos);
}

TEST(SearchScrape, SourceAddressesKeepTheirFixedParameters) {
  // Default engines hold the public addresses; the other tests replace them through
  // SearchEngines::at.
  SearchEngines engines;
  const auto sources = search_sources("a b", engines);
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_EQ(sources[0], (SearchSource{ParserKind::brave, "https://search.brave.com/search?q=a+b&source=web"}));
  EXPECT_EQ(sources[1], (SearchSource{ParserKind::ddg, "https://html.duckduckgo.com/html/?q=a+b&kl=ru-ru"}));
  EXPECT_EQ(sources[2], (SearchSource{ParserKind::ddg, "https://lite.duckduckgo.com/lite/?q=a+b"}));
  EXPECT_EQ(sources[3], (SearchSource{ParserKind::ddg, "https://html.duckduckgo.com/html/?q=a+b"}));
}

}  // namespace
}  // namespace lumra::search
