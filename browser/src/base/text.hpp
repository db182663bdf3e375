#pragma once

// Text helpers shared by every module: UTF-8 validity and repair, Unicode
// white space and case mapping (ICU, never hand-made tables), counting and
// cutting by characters, and a few ASCII helpers.
//
// "Character" here means a Unicode scalar value, never a byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::base {

// --- UTF-8 ---------------------------------------------------------------

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed part replaced by U+FFFD, one replacement per
// maximal ill-formed subpart (the Unicode "best practice", which is also what
// Rust's from_utf8_lossy does). Well-formed input comes back unchanged.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

// Number of characters; each ill-formed subpart counts as one.
[[nodiscard]] std::size_t utf8_char_count(std::string_view text);

// The first `max_chars` characters of `text`, never cutting a multi-byte
// character in half. Returns `text` whole when it is shorter.
[[nodiscard]] std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// --- Unicode white space and case ----------------------------------------

// True for characters with the Unicode White_Space property (ASCII blanks,
// U+0085, NBSP U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, ideographic space U+3000). Zero-width space U+200B and the BOM are
// not white space.
[[nodiscard]] bool is_unicode_white_space(char32_t code_point);

// `text` without Unicode white space at either end. Ill-formed bytes are not white space and stop the trim.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// The non-empty pieces of `text` between runs of Unicode white space.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

// Full Unicode lower-case mapping in the root locale (Unicode's default case
// conversion, final-sigma rule included): "İ" becomes "i̇" (i + U+0307),
// "ẞ" becomes "ß", "ΟΔΟΣ" becomes "οδος". The length in bytes may change.
// Ill-formed bytes are passed through unchanged.
[[nodiscard]] std::string to_lower(std::string_view text);

// Full Unicode upper-case mapping in the root locale ("ß" becomes "SS").
[[nodiscard]] std::string to_upper(std::string_view text);

// --- ASCII -----------------------------------------------------------------

[[nodiscard]] constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
[[nodiscard]] constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Space, tab, line feed, form feed and carriage return (not vertical tab),
// the set of Rust's is_ascii_whitespace.
[[nodiscard]] constexpr bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
[[nodiscard]] constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only A-Z / a-z change; every other byte, non-ASCII included, stays.
[[nodiscard]] std::string to_ascii_lower(std::string_view text);
[[nodiscard]] std::string to_ascii_upper(std::string_view text);
[[nodiscard]] bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
[[nodiscard]] bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix);

// `text` without ASCII white space (as above) at either end.
[[nodiscard]] std::string_view trim_ascii(std::string_view text);

// --- HTML ------------------------------------------------------------------

// `text` made safe as HTML text or a quoted attribute value: & < > " and '
// become entities.
[[nodiscard]] std::string html_escape(std::string_view text);

}  // namespace lumra::base
