/*
 * Decodes, repairs, counts, cuts, trims and case-maps UTF-8 text. The Unicode functions walk the
 * input with decode_at, which consumes at least one byte per call, so their loops end on
 * ill-formed input too and they agree on where a character stops. Case mapping goes to ICU only
 * when a byte of 0x80 or above is present; pure ASCII takes the byte-wise functions. No state is
 * shared, and returned views point into the caller's buffer, so they must not outlive it.
 */
#include "base/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace lumra::base {
namespace {

// Lies above U+10FFFF, so no decoded character can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for an ill-formed subpart
  std::size_t length;   // bytes consumed, at least 1
};

bool in_range(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Decodes one character at `pos`. An ill-formed sequence consumes its maximal
// subpart (Unicode 15, section 3.9, table 3-7), so that repairing and
// counting agree with the Unicode best practice.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  // Byte 0 is read unchecked, so callers must pass a `pos` below the size of the text.
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};

  std::size_t need = 0;
  // The usual range of a continuation byte; some lead bytes narrow it below for the byte that
  // follows them.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t cp = 0;
  // 0xC0 and 0xC1 are left out, as they could only start overlong forms of ASCII.
  if (in_range(b0, 0xC2, 0xDF)) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (in_range(b0, 0xE0, 0xEF)) {
    need = 2;
    cp = b0 & 0x0F;
    // After 0xE0, a byte below 0xA0 would give a value under U+0800, which already fits in two
    // bytes.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (in_range(b0, 0xF0, 0xF4)) {
    need = 3;
    cp = b0 & 0x07;
    // Likewise, below 0x90 the value would be under U+10000 and fit in three bytes.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, or a byte that can never lead, is an ill-formed part of its own.
    return {kInvalid, 1};
  }

  for (std::size_t i = 1; i <= need; ++i) {
    // The text ends inside the sequence: the bytes present form one part, so a final E2 82 gives
    // length 2.
    if (i >= left) return {kInvalid, i};
    const unsigned char b = byte(i);
    // Only the second byte has a narrowed range.
    const bool ok = (i == 1) ? in_range(b, lo, hi) : in_range(b, 0x80, 0xBF);
    // The offending byte is not consumed, since it may start a character: E2 41 gives length 1 and
    // the next call decodes 'A'.
    if (!ok) return {kInvalid, i};
    // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1};
}

// Runs an ICU mapping that appends to `out` through a sink, so the result may outgrow the reserved
// size.
template <class Fn>
std::string case_map(std::string_view text, Fn&& fn) {
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  // Must start as success: ICU functions return at once when handed a failure status.
  UErrorCode status = U_ZERO_ERROR;
  fn(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, status);
  if (U_FAILURE(status)) {
    // ICU fails only on resource trouble or absurd sizes; keep the text
    // usable rather than empty.
    return std::string(text);
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Fast path for runs of ASCII.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_at(text, pos);
    if (d.code_point == kInvalid) return false;
    pos += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // Spare room for a few replacements: U+FFFD takes three bytes and may stand for a single one.
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    if (d.code_point == kInvalid) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) ++count;
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  // An ill-formed part uses up one of `max_chars`, matching utf8_char_count. Stopping at the end
  // of the text keeps decode_at within its precondition.
  for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) pos += decode_at(text, pos).length;
  return text.substr(0, pos);
}

void append_utf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so the branches below see only values that UTF-8 can
  // encode.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The top four bits, then two groups of six: U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_unicode_white_space(char32_t cp) {
  // Keeps the cast to ICU's signed type from turning a huge value negative.
  if (cp > 0x10FFFF) return false;
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    // Stops before `pos` advances, so the first kept character stays in the result.
    if (d.code_point == kInvalid || !is_unicode_white_space(d.code_point)) break;
    pos += d.length;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  // UTF-8 cannot be decoded backwards safely when it may be ill-formed, so
  // walk forwards and remember where the last non-white-space part ended.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    // For "a b ", `end` becomes 1, stays there over the inner blank, becomes 3 after 'b' and
    // ignores the last blank. Text of blanks only leaves it at 0.
    if (d.code_point == kInvalid || !is_unicode_white_space(d.code_point)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  bool in_piece = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    // Ill-formed bytes count as part of a piece, so they are neither dropped nor treated as
    // separators.
    const bool blank = d.code_point != kInvalid && is_unicode_white_space(d.code_point);
    if (blank && in_piece) {
      pieces.push_back(text.substr(start, pos - start));
      in_piece = false;
    } else if (!blank && !in_piece) {
      start = pos;
      in_piece = true;
    }
    pos += d.length;
  }
  // A piece that reaches the end of the text has no blank after it to close it in the loop.
  if (in_piece) pieces.push_back(text.substr(start));
  return pieces;
}

std::string to_lower(std::string_view text) {
  // For ASCII the root-locale mapping equals the byte-wise one, so ICU can be skipped.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return to_ascii_lower(text);
  }
  return case_map(text, [](icu::StringPiece src, icu::ByteSink& sink, UErrorCode& status) {
    // No options are set, so unchanged text is written out too, and the null pointer asks for no
    // record of the edits.
    icu::CaseMap::utf8ToLower("", 0, src, sink, nullptr, status);
  });
}

std::string to_upper(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return to_ascii_upper(text);
  }
  return case_map(text, [](icu::StringPiece src, icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, src, sink, nullptr, status);
  });
}

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string to_ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters are folded, so 'É' and 'é' differ here.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
  // The size check must come first: the subtraction below would wrap around for a suffix longer
  // than the text.
  return text.size() >= suffix.size() &&
         equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view trim_ascii(std::string_view text) {
  // Going by bytes cannot split a character, since the bytes of multi-byte characters are all 0x80
  // or above and never match. For blanks only, `start` meets `end` and the result is empty.
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_ascii_white_space(text[start])) ++start;
  while (end > start && is_ascii_white_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the '&' of an entity just written is not escaped
  // again, while "&lt;" in the input becomes "&amp;lt;".
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace lumra::base
