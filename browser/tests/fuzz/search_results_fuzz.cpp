// Result pages of both engines (made UTF-8 first, as the scraper does):
// never more than the page size of results, each with a title, a web
// address and UTF-8 texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "search/result_parsers.hpp"

namespace {

// Holds for the results of either parser. An empty list passes, since most inputs are no result
// page.
void check_results(const std::vector<lumra::search::SearchResult>& results) {
  using namespace lumra;
  fuzz::check(results.size() <= search::kMaxResults, "no more results than a page holds");
  for (const auto& r : results) {
    fuzz::check(!r.title.empty(), "a result has a title");
    // The prefix is compared as written, so a relative, scheme-less or javascript: link must have
    // been resolved or dropped by the parser.
    fuzz::check(r.url.starts_with("http://") || r.url.starts_with("https://"), "a result leads to a web address");
    // The page was valid UTF-8 before parsing, so a broken text here comes from the parser itself,
    // for instance from cutting inside a character or decoding percent escapes.
    fuzz::check(base::is_valid_utf8(r.title) && base::is_valid_utf8(r.snippet), "texts are UTF-8");
  }
}

}  // namespace

// Every page goes through both parsers, whichever engine's markup it resembles, so each also meets
// pages that are not its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page = lumra::base::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  check_results(lumra::search::parse_ddg_results(page));
  check_results(lumra::search::parse_brave_results(page));
  (void)lumra::search::percent_decode_query_value(page);
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {R"(<div class="result"><a class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fa.test%2F&amp;rut=x">A &amp; B</a>)"
                    R"(<a class="result__snippet" href="x">Snip <b>pet</b></a></div>)",
                    R"(<table><tr><td><a rel="nofollow" href="https://b.test/" class='result-link'>B</a></td></tr>)"
                    R"(<tr><td class='result-snippet'>text</td></tr></table>)",
                    R"(<div class="snippet" data-type="web"><a href="https://c.test/"><div class="title">C</div></a>)"
                    R"(<div class="snippet-description">desc</div></div>)"},
          .tokens = {"<a ", "</a>", "<div ", "</div>", "<td ", "</td>", "<b>", "</b>", "href=\"", "\"", "'", ">",
                     "class=\"result__a\"", "class=\"result__snippet\"", "class='result-link'", "class='result-snippet'",
                     "class=\"snippet\"", "class=\"title\"", "class=\"snippet-description\"", "data-type=\"web\"",
                     "uddg=", "%", "%2F", "%E2%82", "+", "&amp;", "&#x10FFFF;", "&#0;", "&nbsp;", "/y.js",
                     "https://", "http://", "javascript:", "\xFF", "\xC3"}};
}
