/*
 * Turns text into quoted script literals made of plain ASCII. append_js_string_literal first
 * repairs the UTF-8, then sends ASCII bytes to append_ascii and all others through decode and
 * append_code_point. The single-string and array forms both build on it, so the escaping rules
 * live in one place.
 */
#include "adblock/rules/js_literal.hpp"

#include "base/text.hpp"

namespace lumra::adblock {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u16(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x10000) {
    append_u16(out, c);
    return;
  }
  // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper bits give D83D and
  // lower ten bits DE00.
  c -= 0x10000;
  append_u16(out, 0xD800 + (c >> 10));
  append_u16(out, 0xDC00 + (c & 0x3FF));
}

// Decodes one character of well-formed UTF-8 at `i`, moving `i` past it.
char32_t decode(std::string_view text, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]) & 0x3Fu; };
  auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte tells the length: C3 A9 is two bytes and gives U+00E9. Nothing here checks
  // bounds, so the text must be repaired first and the lead must not be ASCII.
  if (lead < 0xE0) {
    char32_t c = ((lead & 0x1Fu) << 6) | b(i + 1);
    i += 2;
    return c;
  }
  if (lead < 0xF0) {
    char32_t c = ((lead & 0x0Fu) << 12) | (b(i + 1) << 6) | b(i + 2);
    i += 3;
    return c;
  }
  char32_t c = ((lead & 0x07u) << 18) | (b(i + 1) << 12) | (b(i + 2) << 6) | b(i + 3);
  i += 4;
  return c;
}

void append_ascii(std::string& out, char c, char next) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '<':
      // Only the backslash is added here; the slash follows on the next pass, and the script reads
      // "\/" as "/".
      out += next == '/' ? "<\\" : "<";  // "</" would close an inline script
      return;
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) append_u16(out, static_cast<unsigned char>(c));
      else out.push_back(c);
  }
}

}  // namespace

void append_js_string_literal(std::string& out, std::string_view text) {
  const std::string valid = base::to_valid_utf8(text);  // ill-formed parts become U+FFFD
  out.push_back('"');
  for (std::size_t i = 0; i < valid.size();) {
    char c = valid[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      append_code_point(out, decode(valid, i));
      continue;
    }
    // At the end of the text '\0' stands in for the next character, so a final "<" stays plain.
    append_ascii(out, c, i + 1 < valid.size() ? valid[i + 1] : '\0');
    ++i;
  }
  out.push_back('"');
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  append_js_string_literal(out, text);
  return out;
}

std::string js_string_array(std::span<const std::string> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_js_string_literal(out, texts[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace lumra::adblock
