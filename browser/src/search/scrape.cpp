/*
 * Builds a list of addresses for one query, fetches them in turn and parses each body with the
 * parser its source names. The first source that gives a result ends the loop, so later ones are
 * contacted only when the earlier ones failed or held nothing.
 */
#include "search/scrape.hpp"

#include <chrono>

#include "base/http_client.hpp"
#include "base/text.hpp"
#include "search/address_input.hpp"
#include "search/result_parsers.hpp"
#include "search/results_page.hpp"

namespace lumra::search {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";
// Applies to each request, so a search where all four sources time out can block for about 4 * 15
// = 60 seconds.
constexpr std::chrono::seconds kSourceTimeCap{15};
// A results page is a few hundred kilobytes; anything far larger is not one.
constexpr std::size_t kPageBytesCap = 8 * 1024 * 1024;

}  // namespace

SearchEngines SearchEngines::at(std::string base) {
  SearchEngines engines;
  // ddg_host keeps its default, so advertisement links are still recognised when the pages come
  // from another address.
  engines.brave = engines.ddg_html = engines.ddg_lite = std::move(base);
  return engines;
}

std::vector<SearchSource> search_sources(std::string_view query, const SearchEngines& engines) {
  // Encoded once for all four addresses; a raw "&" or "#" in the query would otherwise end the
  // parameter early.
  const std::string q = encode_query_component(query);
  return {
      {ParserKind::brave, engines.brave + "/search?q=" + q + "&source=web"},
      {ParserKind::ddg, engines.ddg_html + "/html/?q=" + q + "&kl=ru-ru"},
      {ParserKind::ddg, engines.ddg_lite + "/lite/?q=" + q},
      {ParserKind::ddg, engines.ddg_html + "/html/?q=" + q},
  };
}

std::expected<std::string, std::string> fetch_result_page(const std::string& url) {
  base::HttpRequest request;
  request.url = url;
  request.user_agent = std::string(kUserAgent);
  request.headers = {{"Accept-Language", "ru-RU,ru;q=0.9,en;q=0.8"}};
  request.timeout = kSourceTimeCap;
  request.max_body_bytes = kPageBytesCap;
  request.accept_compressed = true;
  auto response = base::http_fetch(request);
  if (!response) return std::unexpected(response.error().message);
  return std::move(response->body);
}

std::string search_scrape(std::string_view query, bool light, const SearchEngines& engines, const PageFetch& fetch) {
  for (const SearchSource& source : search_sources(query, engines)) {
    auto body = fetch(source.url);
    if (!body) continue;
    // Done before parsing, so the strings cut out of the page start from valid UTF-8 whatever the
    // server sent.
    const std::string page = base::to_valid_utf8(*body);
    const std::vector<SearchResult> results =
        source.parser == ParserKind::brave ? parse_brave_results(page) : parse_ddg_results(page, engines.ddg_host);
    // A page that arrives but yields no results counts like a failed fetch, and the next source is
    // tried.
    if (!results.empty()) return render_search_results(query, results, std::nullopt, light);
  }
  return render_search_results(query, {}, std::string(kNoBackendAnswer), light);
}

}  // namespace lumra::search
