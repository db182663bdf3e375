#pragma once

// The background half of a built-in search: the engines' result pages are
// fetched one after another until one yields results, and the finished
// results page is made from them. Blocking; run on a worker thread.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::search {

// Where the engines answer: scheme and host, no trailing "/". Tests point
// them at a local server.
struct SearchEngines {
  std::string brave = "https://search.brave.com";
  std::string ddg_html = "https://html.duckduckgo.com";
  std::string ddg_lite = "https://lite.duckduckgo.com";
  // The engine's own host, whose "/y.js" links are advertisements.
  std::string ddg_host = "duckduckgo.com";

  // All three pages on one base address ("http://127.0.0.1:8080").
  [[nodiscard]] static SearchEngines at(std::string base);
};

enum class ParserKind { brave, ddg };

struct SearchSource {
  ParserKind parser = ParserKind::ddg;
  std::string url;
  friend bool operator==(const SearchSource&, const SearchSource&) = default;
};

// The four sources in the order they are tried.
[[nodiscard]] std::vector<SearchSource> search_sources(std::string_view query, const SearchEngines& engines);

// A page's body, or a failure (no answer, time cap) that passes the
// source over.
using PageFetch = std::function<std::expected<std::string, std::string>(const std::string& url)>;

// The engines' fetch: browser user agent, Russian first, compressed, 15 s
// per source, redirects followed.
[[nodiscard]] std::expected<std::string, std::string> fetch_result_page(const std::string& url);

// The finished results page for `query`: from the first source with at
// least one result, else the page with the "no answer" error.
[[nodiscard]] std::string search_scrape(std::string_view query, bool light, const SearchEngines& engines,
                                        const PageFetch& fetch = fetch_result_page);

}  // namespace lumra::search
