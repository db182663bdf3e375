#pragma once

// The small HTML text helpers of the results page and its scraper: escaping
// for text and attribute values, decoding character references, and plain
// text out of a piece of markup. Pure functions over UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumra::search {

// "&", "<", ">" and the double quote become references; the apostrophe stays.
[[nodiscard]] std::string escape_html(std::string_view text);

// The named references &amp; &lt; &gt; &quot; &#39; &apos; &nbsp; first
// (&amp; before the others, so "&amp;lt;" ends as "<"), then numeric ones
// from the start of the text until the first that does not decode: it and
// every later numeric reference stay as written.
[[nodiscard]] std::string unescape_html_entities(std::string_view text);

// Every "<" ... ">" stretch removed and the remaining words joined with
// single spaces.
[[nodiscard]] std::string strip_html_tags(std::string_view text);

// At most `max_bytes` of `text`, cut back to the last whole UTF-8 character.
[[nodiscard]] std::string_view cut_utf8_bytes(std::string_view text, std::size_t max_bytes);

// Every occurrence of `from` replaced by `to`, left to right; replaced text
// is not searched again.
void replace_every(std::string& text, std::string_view from, std::string_view to);

// True for "http://" and "https://" addresses: the only targets a results
// page may link to.
[[nodiscard]] bool is_web_address(std::string_view url);

}  // namespace lumra::search
