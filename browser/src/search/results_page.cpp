/*
 * Fills the page templates from the assets by replacing their "{{...}}" marks. The rows are first
 * built into one fragment, where append_result takes the host from result_host and the letter box
 * from host_letter. Query, error and result texts pass through escape_html on their way into the
 * markup.
 */
#include "search/results_page.hpp"

#include "assets/assets.hpp"
#include "search/html_text.hpp"

namespace lumra::search {
namespace {

// The letter box: the host's first character, ASCII upper-cased; a bullet
// for no host.
std::string host_letter(std::string_view host) {
  if (host.empty()) return "\u2022";
  const char first = host.front();
  if (first >= 'a' && first <= 'z') return std::string(1, static_cast<char>(first - 'a' + 'A'));
  // The first whole character, however many bytes it takes.
  std::size_t len = 1;
  while (len < host.size() && (static_cast<unsigned char>(host[len]) & 0xC0) == 0x80) ++len;
  // Any other ASCII character, such as a digit or a capital, comes back unchanged as one byte.
  return std::string(host.substr(0, len));
}

// The address sits in a double-quoted attribute, so escape_html is enough for it although it
// leaves apostrophes alone.
void append_result(std::string& out, std::size_t number, const SearchResult& r) {
  const std::string host = result_host(r.url);
  out += "<div class=\"res\"><div class=\"idx\">";
  out += std::to_string(number);
  out += "</div><div class=\"body\"><div class=\"host\"><span class=\"fav\">";
  out += escape_html(host_letter(host));
  out += "</span>";
  out += escape_html(host);
  out += "</div><a class=\"title\" href=\"";
  out += escape_html(r.url);
  out += "\">";
  out += escape_html(r.title);
  out += "</a><div class=\"snip\">";
  out += escape_html(r.snippet);
  out += "</div></div></div>";
}

}  // namespace

std::string render_loading_page(std::string_view query) {
  // Copied into a string of its own, since the marks are replaced in place.
  std::string page(assets::get(assets::kSearchLoading));
  replace_every(page, "{{QUERY}}", escape_html(query));
  return page;
}

std::string result_host(std::string_view url) {
  std::string_view host = url;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    host = url.substr(scheme + 3);
    // Only the piece up to a further "://" counts.
    if (const std::size_t again = host.find("://"); again != std::string_view::npos) host = host.substr(0, again);
  }
  host = host.substr(0, host.find('/'));
  while (host.starts_with("www.")) host.remove_prefix(4);
  return std::string(host);
}

std::string render_search_results(std::string_view query, const std::vector<SearchResult>& results,
                                  const std::optional<std::string>& error, bool light) {
  std::string fragment;
  if (error) fragment += "<div class=\"err\">Не удалось получить результаты: " + escape_html(*error) + "</div>";
  std::size_t shown = 0;
  for (const SearchResult& result : results) {
    // Skipped before the counter moves, so the visible rows are numbered 1, 2, 3 without gaps.
    if (!is_web_address(result.url)) continue;
    append_result(fragment, ++shown, result);
  }
  // Also reached when results were passed in but none had a web address. With an error set, the
  // error text stands alone.
  if (shown == 0 && !error) {
    fragment += "<div class=\"err\">Ничего не нашлось. Попробуй переформулировать запрос.</div>";
  }
  std::string page(assets::get(assets::kSearchResults));
  replace_every(page, "{{QUERY}}", escape_html(query));
  // The number of rows on the page, which can be lower than results.size().
  replace_every(page, "{{COUNT}}", std::to_string(shown));
  replace_every(page, "{{RESULTS}}", fragment);
  replace_every(page, "{{THEME}}", light ? "light" : "dark");
  return page;
}

}  // namespace lumra::search
