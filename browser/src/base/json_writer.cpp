/*
 * Produces JSON text. append_escaped and append_f64 settle how strings and floats are spelled, and
 * Writer uses them while it turns events into a document. Its state is one frame per open
 * container plus after_key_: key() writes the comma, indent and name and sets the flag, and
 * before_value() then either clears the flag or writes the separator itself. Begin and end calls
 * must pair up, since key() and the end calls need an open frame.
 */
#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lumra::json {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes is below 0x20, '"' or '\\' (exact as a
// whole-word test, though not per byte).
bool word_needs_escape(std::uint64_t w) {
  // Subtracting 0x20 sets the top bit of a byte below it (0x0a gives 0xea), and ~w drops bytes
  // such as 0xc3 that had it set already. A borrow can also mark the byte above a real match,
  // which does not change the answer for the word.
  const std::uint64_t below = (w - kOnes * 0x20) & ~w & kHighs;
  // XOR turns a matching byte into zero, and the test in the return line then finds zero bytes.
  const std::uint64_t q = w ^ (kOnes * '"');
  const std::uint64_t b = w ^ (kOnes * '\\');
  return (below | ((q - kOnes) & ~q & kHighs) | ((b - kOnes) & ~b & kHighs)) != 0;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the pending run of bytes copied unchanged
  std::size_t i = 0;
  while (i < n) {
    // Whole words without a byte to escape are skipped eight at a time.
    for (std::uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, text.data() + i, 8);
      if (word_needs_escape(w)) break;
    }
    // The word loop may have used up the text, as it does for eight plain bytes, and text[n] must
    // not be read.
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // i is already past the byte to escape: for ab"c it is 3, so the two bytes ab are copied and
    // the next run starts at c.
    out.append(text, run, i - 1 - run);
    run = i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, run, n - run);
  out.push_back('"');
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_escaped(out, text);
  return out;
}

void append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also catches negative zero, which value < 0 would miss; it prints as -0.0.
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]xx".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string digits;
  digits.push_back(sci[0]);
  // 1.25 arrives as 1.25e+00 and gives digits 125 with exponent 0; 5e-07 has no point, so e_at is
  // 1 and the first digit stands alone.
  if (e_at > 1) digits.append(sci.substr(2, e_at - 2));  // skip the point
  const int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  const int n = static_cast<int>(digits.size());

  if (exponent >= -5 && exponent <= 15) {
    // 120 is 1.2e+02 with digits 12, so one zero is added and then ".0". 1.25 has digits left
    // after the exponent and is split behind the first; 0.05, with exponent -2, gets one zero
    // after the point.
    if (exponent >= n - 1) {  // integral
      out += digits;
      out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
      out += ".0";
    } else if (exponent >= 0) {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(exponent < 0 ? -exponent : exponent);
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

Writer::Writer(Style style, std::string_view indent_unit) : style_(style), indent_unit_(indent_unit) {}

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  for (std::size_t i = 0; i < depth; ++i) out_ += indent_unit_;
}

// Separator and indent before an array element (a member's value follows
// its key directly).
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (f.has_entries) out_.push_back(',');
  f.has_entries = true;
  if (style_ == Style::indented) newline_indent(frames_.size());
}

void Writer::key(std::string_view name) {
  Frame& f = frames_.back();
  if (f.has_entries) out_.push_back(',');
  f.has_entries = true;
  if (style_ == Style::indented) newline_indent(frames_.size());
  append_escaped(out_, name);
  out_ += style_ == Style::indented ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  frames_.push_back({});
}

void Writer::end_object() {
  // Read before the pop: only a container with entries puts its bracket on a new line, at the
  // parent's depth, so an empty one stays {}.
  const bool had = frames_.back().has_entries;
  frames_.pop_back();
  if (had && style_ == Style::indented) newline_indent(frames_.size());
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  frames_.push_back({});
}

void Writer::end_array() {
  const bool had = frames_.back().has_entries;
  frames_.pop_back();
  if (had && style_ == Style::indented) newline_indent(frames_.size());
  out_.push_back(']');
}

void Writer::string(std::string_view value) {
  before_value();
  append_escaped(out_, value);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::u64(std::uint64_t value) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::i64(std::int64_t value) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void Writer::f64(double value) {
  before_value();
  append_f64(out_, value);
}

void Writer::raw(std::string_view json_text) {
  // The text gets its comma and indent like other values, but is neither parsed nor indented anew.
  before_value();
  out_ += json_text;
}

std::string Writer::take() {
  std::string out = std::move(out_);
  // A moved-from string has no promised content, so it is cleared before the writer is used again.
  out_.clear();
  frames_.clear();
  after_key_ = false;
  return out;
}

}  // namespace lumra::json
