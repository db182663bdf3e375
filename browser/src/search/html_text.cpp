/*
 * Turns text into markup and markup back into text. Decoding expands the named references through
 * replace_every, then hands the body of each numeric one to reference_value and writes the
 * character back as UTF-8. The functions share no state; cut_utf8_bytes returns a view into its
 * argument, so that text must outlive the result.
 */
#include "search/html_text.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text.hpp"

namespace lumra::search {
namespace {

// The number of a numeric reference body ("1055", "x440", "+65"), when it
// is a Unicode scalar value.
std::optional<char32_t> reference_value(std::string_view body) {
  // The body must not be empty, because front() is read at once; unescape_html_entities stops at
  // "&#;" before it gets here.
  int base = 10;
  if (body.front() == 'x' || body.front() == 'X') {
    base = 16;
    body.remove_prefix(1);
  }
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
  // A number followed by anything else, such as "12a", is refused as a whole, and so is one too
  // big for 32 bits.
  if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescape_html_entities(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos) return out;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNamed = {{
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&apos;", "'"},
      {"&nbsp;", " "},
  }};
  for (const auto& [from, to] : kNamed) replace_every(out, from, to);
  while (true) {
    const std::size_t start = out.find("&#");
    if (start == std::string::npos) break;
    const std::size_t end = out.find(';', start + 2);
    if (end == std::string::npos || end == start + 2) break;
    const auto value = reference_value(std::string_view(out).substr(start + 2, end - start - 2));
    if (!value) break;
    std::string character;
    base::append_utf8(character, *value);
    // The character is shorter than its reference ("&#1055;" takes 7 bytes, its letter 2), so each
    // pass shrinks the text and the loop ends.
    out.replace(start, end - start + 1, character);
  }
  return out;
}

std::string strip_html_tags(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  // Tags leave no gap behind: "a<br>b" gives "ab". A "<" that is never closed drops the rest of
  // the text.
  bool in_tag = false;
  for (char c : text) {
    if (in_tag) {
      if (c == '>') in_tag = false;
    } else if (c == '<') {
      in_tag = true;
    } else {
      plain.push_back(c);
    }
  }
  std::string out;
  out.reserve(plain.size());
  for (std::string_view word : base::split_white_space(plain)) {
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

std::string_view cut_utf8_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] can be read because max_bytes is below the size here. With a limit of 1 and a
  // two-byte first character, end steps from 1 to 0 and the result is empty.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void replace_every(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  // `from` must not be empty: it would match at every position and the loop would not end.
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

bool is_web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace lumra::search
