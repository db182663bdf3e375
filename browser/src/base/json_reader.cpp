/*
 * Reads JSON text step by step under the caller's direction: the caller asks for the value it
 * expects, and one cursor, pos_, moves forward through text_. An object is walked with
 * begin_object, then next_key, colon and a value reader for each entry, then end_object; arrays
 * work the same way with next_element. finish comes last and refuses leftovers. The first failure
 * is stored and turns later reads into no-ops, so a caller may check late. Errors raised by the
 * caller through fail carry no position at first; the enclosing end_array, end_object or finish
 * supplies it.
 */
#include "base/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "base/json_writer.hpp"

namespace lumra::json {
namespace {

// The four end-of-text messages differ by what was still open where the input stopped, so a
// truncated text can be told from a malformed one.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
// Covers each bad pairing: a trailing surrogate that comes first, and a leading one followed by an
// escape outside DC00 to DFFF.
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingChars = "trailing characters";
constexpr std::string_view kTrailingComma = "trailing comma";

// Exactly the four blanks JSON allows; std::isspace would also let through vertical tab and form
// feed.
bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is not a hex digit, which hex4 relies on to detect a bad escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the shortest form by range, so its output passes valid_utf8. U+00E9, for example, takes
// the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. The caller must pass no surrogate and
// nothing above U+10FFFF, since neither is checked here.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    // A sequence cut off by the end of the text is refused here, before the loop below would read
    // past it.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte fixes the length, so an overlong form shows up as a value too small for it: C0
    // AF decodes to 0x2F, below the 0x80 a two-byte form must reach. ED A0 80 decodes to 0xD800
    // and falls to the surrogate test.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// A text as it appears inside "invalid type: string ..." messages: quoted,
// with quotes, backslashes and control characters escaped.
std::string quote_for_message(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

// A float inside messages: the program's float form, exponent without "+".
std::string float_for_message(double v) {
  std::string s = format_f64(v);
  // Drops only the plus sign: 1e+300 becomes 1e300, while a negative exponent stays as it is.
  if (auto e = s.find("e+"); e != std::string::npos) s.erase(e + 1, 1);
  return s;
}

std::string with_expected(std::string_view what, const std::string& found, std::string_view expecting) {
  std::string out(what);
  out += found;
  out += ", expected ";
  out += expecting;
  return out;
}

}  // namespace

// What a number turned out to be: an unsigned or negative integer that
// fits 64 bits, or a float (fraction, exponent, -0, or too many digits).
struct Reader::Number {
  enum Kind { u64, i64, f64 } kind = u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;

  [[nodiscard]] std::string describe() const {
    switch (kind) {
      case u64: return "integer `" + std::to_string(u) + "`";
      case i64: return "integer `" + std::to_string(i) + "`";
      case f64: return "floating point `" + float_for_message(f) + "`";
    }
    return {};
  }
};

std::string ReadError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Reader::Reader(std::string_view text) : text_(text) {}

bool Reader::error_at(std::size_t index, std::string message) {
  if (failed_) return false;
  failed_ = true;
  const std::string_view before = text_.substr(0, index);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  error_.message = std::move(message);
  error_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  error_.column = index - line_start;
  return false;
}

// For errors found after the offending text was consumed: the column is that of the last byte
// read.
bool Reader::error_now(std::string message) { return error_at(pos_, std::move(message)); }

// For errors about a byte that was looked at but not consumed: one is added so that the column
// names that byte. At the end of the text there is no such byte, hence the clamp.
bool Reader::error_peek(std::string message) {
  return error_at(std::min(text_.size(), pos_ + 1), std::move(message));
}

// Gives an error from fail the current position. failed_ is cleared first because error_at would
// otherwise keep the old error and return; an error that already has a line is left alone.
void Reader::place_error() {
  if (!failed_ || error_.line != 0) return;
  failed_ = false;
  error_at(pos_, std::move(error_.message));
}

// For errors in meaning, such as a missing field, that the caller finds itself. The position stays
// 0 until the innermost open container is closed, so end_array or end_object must still be called
// after a failure.
bool Reader::fail(std::string message) {
  if (failed_) return false;
  failed_ = true;
  error_ = ReadError{std::move(message), 0, 0};
  return false;
}

bool Reader::fail_here(std::string message) { return error_now(std::move(message)); }

std::string Reader::missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}
std::string Reader::duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}
std::string Reader::invalid_length(std::size_t length, std::string_view expecting) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expecting);
}

void Reader::skip_blanks() {
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
}

// Skips blanks and looks without consuming. It returns NUL at the end of the text, but a NUL byte
// in the input looks the same, so callers compare pos_ with the size to recognise the end.
char Reader::peek() {
  skip_blanks();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool Reader::finish() {
  // A failure raised outside any container has had no end_array or end_object to place it, so that
  // is done here.
  if (failed_) {
    place_error();
    return false;
  }
  skip_blanks();
  if (pos_ < text_.size()) return error_peek(std::string(kTrailingChars));
  return true;
}

// Takes the rest of a literal after its first letter. A wrong byte is consumed before it is
// reported, so the column includes it. What follows the literal is not looked at: in "nullx" the x
// is left for the next step to refuse.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return error_now(std::string(kEofValue));
    if (text_[pos_++] != expected) return error_now("expected ident");
  }
  return true;
}

bool Reader::hex4(std::uint16_t& out) {
  // The subtraction is unsigned and relies on pos_ never passing the size. With fewer than four
  // bytes left the cursor moves to the end, so the error points there.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error_now(std::string(kEofString));
  }
  int v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(text_[pos_ + k]);
    if (h < 0) ok = false;
    v = v * 16 + (h < 0 ? 0 : h);
  }
  // All four bytes are consumed even when one is wrong, so the error comes after the whole group.
  pos_ += 4;
  if (!ok) return error_now(std::string(kInvalidEscape));
  out = static_cast<std::uint16_t>(v);
  return true;
}

// After the backslash. Pairs of \u escapes give characters beyond the BMP;
// an unpaired surrogate is refused. Unvalidated (a skipped value), a \u
// escape only has to be four hex digits.
bool Reader::parse_escape(std::string& out, bool validate) {
  if (pos_ >= text_.size()) return error_now(std::string(kEofString));
  switch (text_[pos_++]) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return error_now(std::string(kInvalidEscape));
  }
  std::uint16_t first = 0;
  if (!hex4(first)) return false;
  // The code unit is dropped without being added to out, because a skipped string's content is not
  // used.
  if (!validate) return true;
  if (first >= 0xDC00 && first <= 0xDFFF) return error_now(std::string(kLoneSurrogate));
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return error_now(std::string(kEofString));
    if (text_[pos_++] != expected) return error_now("unexpected end of hex escape");
  }
  std::uint16_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return error_now(std::string(kLoneSurrogate));
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) | (second - 0xDC00u)));
  return true;
}

// After the opening quote.
bool Reader::parse_string_body(std::string& out, bool validate_utf8) {
  out.clear();
  for (;;) {
    std::size_t run = pos_;
    while (pos_ < text_.size()) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
      // taken for control characters.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    out.append(text_.substr(run, pos_ - run));
    if (pos_ == text_.size()) return error_now(std::string(kEofString));
    const char c = text_[pos_++];
    if (c == '"') {
      // Checked once over the whole decoded text, so an encoding error is placed after the closing
      // quote, not at the bad byte.
      if (validate_utf8 && !valid_utf8(out)) return error_now("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      if (!parse_escape(out, validate_utf8)) return false;
      continue;
    }
    return error_now("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// The decoded text goes to scratch_ and is overwritten by the next use. Escapes and control
// characters are still checked; UTF-8 and surrogate pairs are not.
bool Reader::ignore_string() { return parse_string_body(scratch_, false); }

// The number starting at pos_ ('-' or a digit).
bool Reader::parse_number(Number& out) {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= text_.size()) return error_now(std::string(kEofValue));
  const char first = text_[pos_++];
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    // JSON allows no leading zeros: 0 may be followed by a fraction or an exponent, but 01 is
    // refused.
    if (pos_ < text_.size() && is_digit(text_[pos_])) return error_peek(std::string(kInvalidNumber));
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests before multiplying, so the sum cannot wrap. At 1844674407370955161 a next digit 5
      // still fits, giving 18446744073709551615, while 6 lowers the limit to 1844674407370955160
      // and sets overflow. The remaining digits are still consumed, and the number is then read as
      // a float.
      if (!overflow && significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return error_now(std::string(kInvalidNumber));
  }
  bool is_float = overflow;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    // At least one digit must follow the point, so "1." is an error whether the text ends there or
    // goes on.
    if (pos_ == digits) {
      return error_peek(std::string(pos_ < text_.size() ? kInvalidNumber : kEofValue));
    }
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size()) return error_now(std::string(kEofValue));
    if (!is_digit(text_[pos_++])) return error_now(std::string(kInvalidNumber));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }

  if (!is_float) {
    if (!negative) {
      out.kind = Number::u64;
      out.u = significand;
    } else if (significand == 0) {
      // An integer has no negative zero, so -0 becomes a float to keep its sign; read_u64 and
      // read_i64 therefore refuse it.
      out.kind = Number::f64;
      out.f = -0.0;
    } else if (significand <= (std::uint64_t{1} << 63)) {
      out.kind = Number::i64;
      // Negating in unsigned arithmetic also covers the lowest value: for a significand of 2^63, 0
      // - 2^63 wraps to 2^63, which converts to INT64_MIN. Negating after a signed conversion
      // would overflow there.
      out.i = static_cast<std::int64_t>(0 - significand);
    } else {
      out.kind = Number::f64;
      out.f = -static_cast<double>(significand);
    }
    return true;
  }
  // The minus sign is left out here and applied to the result at the end, so the range handling
  // below sees only magnitudes.
  const std::string_view lexeme = text_.substr(start + (negative ? 1 : 0), pos_ - start - (negative ? 1 : 0));
  double value = 0.0;
  const auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large, or so small that it rounds to zero: tell them apart by the
    // decimal exponent of the leading non-zero digit.
    long exp10 = 0;
    const std::size_t e_at = lexeme.find_first_of("eE");
    const std::string_view mantissa = lexeme.substr(0, e_at);
    if (e_at != std::string_view::npos) {
      std::string_view e = lexeme.substr(e_at + 1);
      if (!e.empty() && e[0] == '+') e.remove_prefix(1);
      if (std::from_chars(e.data(), e.data() + e.size(), exp10).ec != std::errc{})
        exp10 = e[0] == '-' ? -100000 : 100000;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t nonzero = mantissa.find_first_of("123456789");
    // The power of ten of the first non-zero digit: 250 gives 2 (length 3, index 0), and 0.001
    // gives -3 (point at 1, digit at 4). Adding the exponent decides the case: 1e400 gives 400 and
    // is refused, while 0.001e-400 gives -403 and becomes zero.
    long lead = nonzero == std::string_view::npos ? -100000
                : nonzero < int_len ? static_cast<long>(int_len - nonzero) - 1
                                    : -static_cast<long>(nonzero - int_len);
    if (lead + exp10 > 0) return error_now("number out of range");
    value = 0.0;
  }
  out.kind = Number::f64;
  out.f = negative ? -value : value;
  return true;
}

// Runs the full parse, so a number out of range, such as 1e400, fails even inside a skipped value.
bool Reader::ignore_number() {
  Number n;
  return parse_number(n);
}

// Reads the value that was found instead, so that the message can quote it. A scalar is consumed,
// which puts the error after it; if it is itself malformed, its syntax error is reported instead.
// Arrays and objects are only named and stay unread. Asking for a boolean at 12 gives "invalid
// type: integer `12`, expected ..." at column 2.
bool Reader::invalid_type_here(std::string_view expecting) {
  const char c = pos_ < text_.size() ? text_[pos_] : '\0';
  std::string found;
  switch (c) {
    case 'n':
      ++pos_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '"':
      ++pos_;
      if (!parse_string_body(scratch_, true)) return false;
      found = "string " + quote_for_message(scratch_);
      break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!parse_number(n)) return false;
        found = n.describe();
        break;
      }
      return error_peek("expected value");
  }
  return error_now(with_expected("invalid type: ", found, expecting));
}

bool Reader::read_null(std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != 'n') return invalid_type_here(expecting);
  ++pos_;
  return parse_ident("ull");
}

// Tests for an optional value: false means no null was found and nothing but blanks was consumed,
// so the caller can go on to read the real value. A broken literal such as "nul" still returns
// true, but the error is stored and the next read fails.
bool Reader::take_null() {
  if (failed_ || peek() != 'n') return false;
  ++pos_;
  (void)parse_ident("ull");
  return true;
}

bool Reader::read_string(std::string& out, std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '"') return invalid_type_here(expecting);
  ++pos_;
  return parse_string_body(out, true);
}

bool Reader::read_bool(bool& out, std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c == 't' || c == 'f') {
    ++pos_;
    if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
    out = c == 't';
    return true;
  }
  return invalid_type_here(expecting);
}

// Refuses by kind, without rounding: 1.0 is an invalid type even though it is whole, while -1 or a
// number above max is an invalid value. out is written only on success.
bool Reader::read_u64(std::uint64_t& out, std::string_view expecting, std::uint64_t max) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '-' && !is_digit(c)) return invalid_type_here(expecting);
  Number n;
  if (!parse_number(n)) return false;
  if (n.kind == Number::f64) return error_now(with_expected("invalid type: ", n.describe(), expecting));
  if (n.kind == Number::i64 || n.u > max)
    return error_now(with_expected("invalid value: ", n.describe(), expecting));
  out = n.u;
  return true;
}

bool Reader::read_i64(std::int64_t& out, std::string_view expecting, std::int64_t min, std::int64_t max) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '-' && !is_digit(c)) return invalid_type_here(expecting);
  Number n;
  if (!parse_number(n)) return false;
  if (n.kind == Number::f64) return error_now(with_expected("invalid type: ", n.describe(), expecting));
  // A u64 here is non-negative, so a negative max excludes it at once. That test must come before
  // the cast, which would turn a negative max into a huge unsigned limit.
  const bool in_range = n.kind == Number::i64
                            ? n.i >= min && n.i <= max
                            : max >= 0 && n.u <= static_cast<std::uint64_t>(max);
  if (!in_range) return error_now(with_expected("invalid value: ", n.describe(), expecting));
  out = n.kind == Number::i64 ? n.i : static_cast<std::int64_t>(n.u);
  return true;
}

// Integers are accepted too and converted; those beyond 2^53 may be rounded to the nearest double.
bool Reader::read_f64(double& out, std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '-' && !is_digit(c)) return invalid_type_here(expecting);
  Number n;
  if (!parse_number(n)) return false;
  switch (n.kind) {
    case Number::u64: out = static_cast<double>(n.u); break;
    case Number::i64: out = static_cast<double>(n.i); break;
    case Number::f64: out = n.f; break;
  }
  return true;
}

// Iterative: the open containers are kept as a string of '[' and '{', so a
// deeply nested value costs one byte per level and no stack.
bool Reader::skip_value() {
  if (failed_) return false;
  std::string open;
  for (;;) {
    // A value.
    const char c = peek();
    if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
    bool opened = false;
    switch (c) {
      case 'n': ++pos_; if (!parse_ident("ull")) return false; break;
      case 't': ++pos_; if (!parse_ident("rue")) return false; break;
      case 'f': ++pos_; if (!parse_ident("alse")) return false; break;
      case '"': ++pos_; if (!ignore_string()) return false; break;
      case '[':
      case '{':
        ++pos_;
        open.push_back(c);
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          if (!ignore_number()) return false;
          break;
        }
        return error_peek("expected value");
    }
    // Close every container that ends here; stop at the next entry.
    bool accept_comma = !opened;
    for (;;) {
      if (open.empty()) return true;
      const char frame = open.back();
      const char n = peek();
      if (pos_ >= text_.size())
        return error_peek(std::string(frame == '[' ? kEofList : kEofObject));
      if ((frame == '[' && n == ']') || (frame == '{' && n == '}')) {
        ++pos_;
        open.pop_back();
        accept_comma = true;
        continue;
      }
      if (accept_comma) {
        if (n != ',') return error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        ++pos_;
      }
      break;
    }
    if (open.back() == '{') {
      const char k = peek();
      if (pos_ >= text_.size()) return error_peek(std::string(kEofObject));
      if (k != '"') return error_peek("key must be a string");
      ++pos_;
      if (!ignore_string()) return false;
      if (!colon()) return false;
    }
  }
}

// On success it adds a level to depth_ and first_, which the matching end_array removes; after a
// false return end_array must not be called. The limit bounds callers that recurse once per level.
bool Reader::begin_array(std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '[') return invalid_type_here(expecting);
  if (depth_ >= kNestingLimit) return error_peek("recursion limit exceeded");
  ++depth_;
  ++pos_;
  first_.push_back(true);
  return true;
}

bool Reader::begin_object(std::string_view expecting) {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue));
  if (c != '{') return invalid_type_here(expecting);
  if (depth_ >= kNestingLimit) return error_peek("recursion limit exceeded");
  ++depth_;
  ++pos_;
  first_.push_back(true);
  return true;
}

// Moves to the next element but does not read it; the caller must consume one value after each
// item. The closing bracket is left for end_array. In [1,2] the first call only clears the first_
// flag, the second takes the comma, and the third sees the bracket and returns end.
Reader::Next Reader::next_element() {
  if (failed_) return Next::error;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofList)), Next::error;
  if (c == ']') return Next::end;
  if (first_.back()) {
    first_.back() = false;
    return Next::item;
  }
  if (c != ',') return error_peek("expected `,` or `]`"), Next::error;
  ++pos_;
  const char n = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofValue)), Next::error;
  if (n == ']') return error_peek(std::string(kTrailingComma)), Next::error;
  return Next::item;
}

// Works like next_element, but also consumes the key and stores it decoded in key. The caller then
// calls colon and reads the value.
Reader::Next Reader::next_key(std::string& key) {
  if (failed_) return Next::error;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofObject)), Next::error;
  if (c == '}') return Next::end;
  if (first_.back()) {
    first_.back() = false;
    if (c != '"') return error_peek("key must be a string"), Next::error;
  } else {
    if (c != ',') return error_peek("expected `,` or `}`"), Next::error;
    ++pos_;
    const char n = peek();
    if (pos_ >= text_.size()) return error_peek(std::string(kEofValue)), Next::error;
    if (n == '}') return error_peek(std::string(kTrailingComma)), Next::error;
    if (n != '"') return error_peek("key must be a string"), Next::error;
  }
  ++pos_;
  if (!parse_string_body(key, true)) return Next::error;
  return Next::item;
}

bool Reader::colon() {
  if (failed_) return false;
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofObject));
  if (c != ':') return error_peek("expected `:`");
  ++pos_;
  return true;
}

// Must be called once for each successful begin_array, even after a failure, because it drops the
// level before looking at the error.
bool Reader::end_array() {
  --depth_;
  first_.pop_back();
  if (failed_) {
    if (error_.line == 0) {  // place it after the array, as far as it goes
      const char c = peek();
      // An error from fail is placed past the closing bracket, or past the comma and blanks if
      // more elements follow. Outer containers then find a line set and leave the position alone.
      if (c == ']') {
        ++pos_;
      } else if (c == ',' && pos_ < text_.size()) {
        ++pos_;
        skip_blanks();
      }
      place_error();
    }
    return false;
  }
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofList));
  if (c == ']') {
    ++pos_;
    return true;
  }
  if (c == ',') {
    ++pos_;
    // Reached when the caller stops before the last element, as when it reads a pair from [1,2,3].
    // The argument's peek() runs before error_peek does, so the column is that of the byte after
    // the comma and any blanks.
    return error_peek(std::string(peek() == ']' ? kTrailingComma : kTrailingChars));
  }
  return error_peek(std::string(kTrailingChars));
}

bool Reader::end_object() {
  --depth_;
  first_.pop_back();
  if (failed_) {
    if (error_.line == 0) {
      // Only the closing brace is stepped over; before anything else the error is placed where
      // reading stopped.
      if (peek() == '}') ++pos_;
      place_error();
    }
    return false;
  }
  const char c = peek();
  if (pos_ >= text_.size()) return error_peek(std::string(kEofObject));
  if (c == '}') {
    ++pos_;
    return true;
  }
  return error_peek(std::string(c == ',' ? kTrailingComma : kTrailingChars));
}

}  // namespace lumra::json
