/*
 * Cuts a result page into segments, each running from one result marker to the next, and reads at
 * most one result out of each. Links are decoded first and then checked to be web addresses;
 * titles and snippets are reduced to plain text. A segment without a usable link or title is
 * skipped, while a missing snippet just stays empty. The helpers work on views into the page, and
 * the returned results own their strings.
 */
#include "search/result_parsers.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.hpp"
#include "search/html_text.hpp"

namespace lumra::search {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// `from` must not exceed `to`, or the unsigned length wraps round, nor the text size, or substr
// throws.
std::string_view slice(std::string_view text, std::size_t from, std::size_t to) {
  return text.substr(from, to - from);
}

// The value of the first href="..." of the segment, decoded.
std::optional<std::string> first_href(std::string_view segment, std::size_t& value_start) {
  constexpr std::string_view kHref = "href=\"";
  const std::size_t at = segment.find(kHref);
  if (at == npos) return std::nullopt;
  // Tells the caller where the raw value begins, so that ddg_result can look for the end of the
  // same tag from there.
  value_start = at + kHref.size();
  const std::size_t end = segment.find('"', value_start);
  if (end == npos) return std::nullopt;
  return unescape_html_entities(slice(segment, value_start, end));
}

// Tags go before references are decoded; the other way round, a title with "&lt;b&gt;" in it would
// lose that text as if it were a tag.
std::string plain_text(std::string_view markup) { return unescape_html_entities(strip_html_tags(markup)); }

// Text from `from` up to the first of the closing marks, or a cut of at
// most `max_bytes` when none follows.
std::string_view bounded_text(std::string_view segment, std::size_t from,
                              std::initializer_list<std::string_view> closings, std::size_t max_bytes) {
  const std::string_view rest = segment.substr(from);
  // The marks are tried in list order, so the first listed one that occurs anywhere in the rest
  // decides, even if another stands nearer.
  for (std::string_view closing : closings) {
    if (const std::size_t end = rest.find(closing); end != npos) return rest.substr(0, end);
  }
  // The cut can fall inside a tag; strip_html_tags then drops the unclosed piece.
  return cut_utf8_bytes(rest, max_bytes);
}

// The result is -1 for anything but a hex digit, which percent_decode_query_value uses to leave a
// stray "%" as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The address a duck-engine result link points at, or none for links the
// page may not lead to.
std::optional<std::string> ddg_target(const std::string& link) {
  std::string target;
  if (const std::size_t at = link.find("uddg="); at != npos) {
    const std::size_t from = at + 5;
    const std::size_t end = link.find('&', from);
    target = percent_decode_query_value(std::string_view(link).substr(from, end == npos ? npos : end - from));
  } else if (link.starts_with("http")) {
    target = link;
  } else if (link.starts_with("//")) {
    target = "https:" + link;
  } else {
    return std::nullopt;
  }
  // A redirect wrapper may carry any scheme; a results page links to the web only.
  if (!is_web_address(target)) return std::nullopt;
  return target;
}

std::optional<SearchResult> ddg_result(std::string_view segment, std::string_view engine_host) {
  std::size_t value_start = 0;
  const auto link = first_href(segment, value_start);
  if (!link) return std::nullopt;
  auto target = ddg_target(*link);
  if (!target) return std::nullopt;
  const std::string ad_link = std::string(engine_host) + "/y.js";
  // Checked on the decoded target, since inside the wrapper the "/" of the advertisement path may
  // be written as "%2F".
  if (target->find(ad_link) != npos || target->find("ad_domain=") != npos) return std::nullopt;

  const std::size_t open_end = segment.find('>', value_start);
  if (open_end == npos) return std::nullopt;
  const std::size_t close = segment.find("</a>", open_end + 1);
  if (close == npos) return std::nullopt;
  std::string title = plain_text(slice(segment, open_end + 1, close));
  if (title.empty()) return std::nullopt;

  std::string snippet;
  // Searching from the title's "</a>" keeps a "snippet" in the link or title from matching, and
  // the segment's end keeps the next result's text out.
  if (const std::size_t mark = segment.find("snippet", close); mark != npos) {
    if (const std::size_t gt = segment.find('>', mark); gt != npos) {
      snippet = plain_text(bounded_text(segment, gt + 1, {"</a>", "</td>"}, kSnippetBytes));
    }
  }
  return SearchResult{std::move(title), std::move(*target), std::move(snippet)};
}

std::optional<SearchResult> brave_result(std::string_view segment) {
  std::size_t value_start = 0;
  auto target = first_href(segment, value_start);
  if (!target || !is_web_address(*target)) return std::nullopt;

  constexpr std::string_view kTitleMark = "class=\"title search-snippet-title";
  const std::size_t mark = segment.find(kTitleMark);
  if (mark == npos) return std::nullopt;
  std::string title;
  constexpr std::string_view kTitleAttr = "title=\"";
  // The marker itself holds "title search-..." but not `title="`, so the
  // search from its start finds the element's own attribute.
  if (const std::size_t attr = segment.find(kTitleAttr, mark); attr != npos) {
    const std::size_t from = attr + kTitleAttr.size();
    const std::size_t end = segment.find('"', from);
    if (end == npos) return std::nullopt;
    // An attribute value holds no tags, so only its references are decoded.
    title = unescape_html_entities(slice(segment, from, end));
  } else {
    const std::size_t gt = segment.find('>', mark);
    if (gt == npos) return std::nullopt;
    title = plain_text(bounded_text(segment, gt + 1, {"</div>"}, kBraveTitleBytes));
  }
  if (title.empty()) return std::nullopt;

  std::string snippet;
  // Each search starts where the one before it matched, so the "content" element has to come after
  // the "generic-snippet" one.
  if (const std::size_t generic = segment.find("class=\"generic-snippet"); generic != npos) {
    if (const std::size_t content = segment.find("class=\"content", generic); content != npos) {
      if (const std::size_t gt = segment.find('>', content); gt != npos) {
        snippet = plain_text(bounded_text(segment, gt + 1, {"</div>"}, kSnippetBytes));
      }
    }
  }
  return SearchResult{std::move(title), std::move(*target), std::move(snippet)};
}

}  // namespace

std::string percent_decode_query_value(std::string_view value) {
  // Bytes are gathered first and checked as UTF-8 only at the end, because one character may span
  // several escapes: "%D0%B0" is two bytes but one letter.
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
      // For "%41" this gives 4 * 16 + 1 = 65, the letter "A"; the loop's own step passes the "%"
      // and the line below the two digits.
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return base::to_valid_utf8(bytes);
}

std::vector<SearchResult> parse_ddg_results(std::string_view page, std::string_view engine_host) {
  static constexpr std::array<std::string_view, 4> kMarkers = {
      "class=\"result__a\"", "class='result-link'", "class=\"result-link\"", "class='result__a'"};
  std::vector<std::size_t> starts;
  for (std::string_view marker : kMarkers) {
    for (std::size_t at = page.find(marker); at != npos; at = page.find(marker, at + marker.size())) {
      starts.push_back(at);
    }
  }
  // Each marker was searched through the whole page on its own, so the offsets come in up to four
  // runs. Segments need page order, and a repeated offset would give an empty segment.
  std::ranges::sort(starts);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  std::vector<SearchResult> out;
  // The limit counts accepted results, so advertisements and broken segments do not use it up.
  for (std::size_t i = 0; i < starts.size() && out.size() < kMaxResults; ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : page.size();
    if (auto result = ddg_result(slice(page, starts[i], end), engine_host)) out.push_back(std::move(*result));
  }
  return out;
}

std::vector<SearchResult> parse_brave_results(std::string_view page) {
  // The space at the end demands a further class after "snippet"; without it, longer names such as
  // "snippet-title" would start a segment too.
  constexpr std::string_view kMarker = "class=\"snippet ";
  std::vector<SearchResult> out;
  std::size_t at = page.find(kMarker);
  while (at != npos && out.size() < kMaxResults) {
    // The search resumes behind the current marker, otherwise it would find the same one again and
    // never advance.
    const std::size_t next = page.find(kMarker, at + kMarker.size());
    if (auto result = brave_result(slice(page, at, next == npos ? page.size() : next))) {
      out.push_back(std::move(*result));
    }
    at = next;
  }
  return out;
}

}  // namespace lumra::search
