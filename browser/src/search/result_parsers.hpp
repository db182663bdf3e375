#pragma once

// Result lists out of the search engines' public HTML result pages, by
// plain substring searches for the markers each page layout uses (no HTML
// parser: the pages are large and only a few stretches matter).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::search {

struct SearchResult {
  std::string title;    // never empty
  std::string url;      // always an http:// or https:// address
  std::string snippet;  // plain text, may be empty
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

inline constexpr std::size_t kMaxResults = 30;
inline constexpr std::size_t kSnippetBytes = 400;
inline constexpr std::size_t kBraveTitleBytes = 200;

// The HTML and lite result pages of the duck-named engine. `engine_host`
// is that engine's host name, whose "/y.js" links are advertisements.
[[nodiscard]] std::vector<SearchResult> parse_ddg_results(std::string_view page,
                                                          std::string_view engine_host = "duckduckgo.com");

// The result page of the brave-named engine.
[[nodiscard]] std::vector<SearchResult> parse_brave_results(std::string_view page);

// The target behind a "uddg=" redirect wrapper: "+" is a space, "%XX" a
// byte, the bytes read as UTF-8 with bad sequences replaced.
[[nodiscard]] std::string percent_decode_query_value(std::string_view value);

}  // namespace lumra::search
