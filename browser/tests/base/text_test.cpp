/*
 * Feeds the UTF-8 text helpers literal byte strings and compares the results byte for byte.
 * Non-ASCII input is often spelled as hex escapes, so each row shows the exact encoding under
 * test. Two families are kept apart: the Unicode helpers know multi-byte letters and white space,
 * while the ASCII ones leave every byte above 0x7F as it is. Ill-formed input is part of the
 * contract too: case mapping and trimming leave bad bytes in place, and to_valid_utf8 replaces
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text.hpp"

using namespace lumra::base;

namespace {

// One table row, shared by the lower-case and trim tests. The views are built from plain literals,
// so a row with an embedded NUL would be cut short there.
struct LowerCase {
  std::string_view input;
  std::string_view expected;
};

}  // namespace

TEST(Text, ToLowerUsesFullUnicodeMapping) {
  const LowerCase cases[] = {
      {"", ""},
      {"HTTPS://Example.COM/Path?Q=A", "https://example.com/path?q=a"},
      {"ПРИВЕТ Мир", "привет мир"},
      {"\xC4\xB0", "i\xCC\x87"},                   // İ -> i + combining dot above (2 -> 3 bytes)
      {"\xE1\xBA\x9E", "\xC3\x9F"},                // ẞ -> ß (3 -> 2 bytes)
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος (final sigma)
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},    // ΣΑ -> σα (not final)
      {"\xE2\x84\xAA", "k"},                       // KELVIN SIGN -> k
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},            // fullwidth Ａ -> ａ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},    // DESERET 𐐀 -> 𐐨 (outside the BMP)
      {"ÀÉÎ", "àéî"},
      {"ß", "ß"},
      {"日本語", "日本語"},
  };
  // The input is streamed so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(Text, ToLowerPassesIllFormedBytesThrough) {
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and C is one. The trailing \xC3 is a lead byte with nothing after it.
  const std::string input("AB\xFF" "C\xC3", 5);
  const std::string lowered = to_lower(input);
  EXPECT_EQ(lowered, std::string("ab\xFF" "c\xC3", 5));
}

TEST(Text, ToUpperUsesFullMapping) {
  // One letter becomes two here, so upper-casing can't be done in place character by character.
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("abc"), "ABC");
}

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  const LowerCase cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n a b \n", "a b"},
      {"\xC2\xA0" "x" "\xC2\xA0", "x"},                 // NBSP
      {"\xE3\x80\x80" "日本" "\xE3\x80\x80", "日本"},    // ideographic space
      {"\xE2\x80\x83" "em" "\xE2\x80\xA8", "em"},       // em space, line separator
      {"\xC2\x85" "nel", "nel"},                        // NEXT LINE
      {"\x0B" "vt" "\x0C", "vt"},                       // vertical tab, form feed
      {"\xE2\x80\x8B" "zw", "\xE2\x80\x8B" "zw"},       // zero-width space is not white space
      {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},     // BOM is not white space
      {"a \xC2\xA0 b", "a \xC2\xA0 b"},                 // inner white space stays
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Text, TrimStartAndEnd) {
  // The run at the edge mixes a no-break space with a plain one; both go, and the other end stays
  // untouched.
  EXPECT_EQ(trim_start("\xC2\xA0 x \xC2\xA0"), "x \xC2\xA0");
  EXPECT_EQ(trim_end("\xC2\xA0 x \xC2\xA0"), "\xC2\xA0 x");
}

TEST(Text, TrimStopsAtIllFormedBytes) {
  // Both outer spaces are removed, and the bad byte between them counts as content, not as white
  // space.
  const std::string input(" \xFF ", 3);
  EXPECT_EQ(trim(input), std::string("\xFF", 1));
}

TEST(Text, SplitWhiteSpace) {
  // Runs of separators give no empty pieces, neither at the ends nor between words.
  const auto pieces = split_white_space("  one\ttwo\xE3\x80\x80three\n\n");
  // ASSERT stops the test here, since the indexing below would read past a shorter result.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "one");
  EXPECT_EQ(pieces[1], "two");
  EXPECT_EQ(pieces[2], "three");
  EXPECT_TRUE(split_white_space(" \xC2\xA0 ").empty());
}

TEST(Text, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("привет, 日本, \xF0\x9F\x98\x80"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));         // U+10FFFF
  // The explicit length keeps the NUL and the b after it; from a bare literal the string would end
  // at a.
  EXPECT_TRUE(is_valid_utf8(std::string("a\0b", 3)));     // NUL is a character
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));                // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xE0\x80\xAF"));            // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));            // surrogate U+D800
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));        // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xF5\x80\x80\x80"));
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));             // cut at the end
  EXPECT_FALSE(is_valid_utf8("\x80"));                    // lone continuation
  EXPECT_FALSE(is_valid_utf8("\xFF"));
}

TEST(Text, ToValidUtf8ReplacesMaximalSubparts) {
  EXPECT_EQ(to_valid_utf8("ok"), "ok");
  // EF BF BD is U+FFFD, the replacement character.
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A cut three-byte sequence is one subpart; the byte after it survives.
  EXPECT_EQ(to_valid_utf8("\xE2\x82" "A"), "\xEF\xBF\xBD" "A");
  // A surrogate's bytes are three separate subparts.
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // Three bytes of a four-byte character are still one valid beginning, so they give one
  // replacement, not three.
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x98"), "\xEF\xBF\xBD");
}

TEST(Text, CountAndPrefixByCharacters) {
  EXPECT_EQ(utf8_char_count(""), 0u);
  EXPECT_EQ(utf8_char_count("abc"), 3u);
  // Characters are code points, not bytes: these six letters take twelve bytes.
  EXPECT_EQ(utf8_char_count("привет"), 6u);
  EXPECT_EQ(utf8_char_count("\xF0\x9F\x98\x80x"), 2u);

  EXPECT_EQ(utf8_prefix("привет", 3), "при");
  EXPECT_EQ(utf8_prefix("abc", 10), "abc");
  EXPECT_EQ(utf8_prefix("abc", 0), "");
  std::string notes;
  for (int i = 0; i < 601; ++i) notes += "ж";
  // Each ж takes two bytes, so 601 of them are 1202 bytes and the first 600 are 1200. A limit
  // counted in bytes would stop at 600.
  const auto cut = utf8_prefix(notes, 600);
  EXPECT_EQ(cut.size(), 1200u);
  EXPECT_TRUE(is_valid_utf8(cut));
}

TEST(Text, AppendUtf8) {
  std::string out;
  append_utf8(out, U'A');
  append_utf8(out, U'ж');
  append_utf8(out, U'日');
  append_utf8(out, U'\U0001F600');
  // A surrogate has no UTF-8 form, so U+FFFD is appended in its place.
  append_utf8(out, 0xD800);
  EXPECT_EQ(out, "Aж日\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Text, WhiteSpaceProperty) {
  EXPECT_TRUE(is_unicode_white_space(U' '));
  EXPECT_TRUE(is_unicode_white_space(0xA0));
  EXPECT_TRUE(is_unicode_white_space(0x3000));
  EXPECT_TRUE(is_unicode_white_space(0x202F));
  EXPECT_FALSE(is_unicode_white_space(0x200B));
  EXPECT_FALSE(is_unicode_white_space(U'x'));
  // One past the last code point: the answer is false, so callers may pass values out of range.
  EXPECT_FALSE(is_unicode_white_space(0x110000));
}

TEST(Text, AsciiHelpers) {
  // Only A to Z change; the two umlauts keep their bytes.
  EXPECT_EQ(to_ascii_lower("HeLLo-ÄÖ"), "hello-ÄÖ");
  EXPECT_EQ(to_ascii_upper("hello-äö"), "HELLO-äö");
  EXPECT_TRUE(equals_ignore_ascii_case("HTTPS", "https"));
  EXPECT_FALSE(equals_ignore_ascii_case("http", "https"));
  EXPECT_TRUE(starts_with_ignore_ascii_case("HTTP://x", "http://"));
  // A text shorter than the prefix is simply no match.
  EXPECT_FALSE(starts_with_ignore_ascii_case("ht", "http"));
  EXPECT_TRUE(ends_with_ignore_ascii_case("LumraSetup.EXE", ".exe"));
  EXPECT_EQ(trim_ascii(" \t x y \r\n"), "x y");
  // Unlike trim, the ASCII version keeps the no-break space, and in the next check the vertical
  // tab as well.
  EXPECT_EQ(trim_ascii("\xC2\xA0x"), "\xC2\xA0x");
  EXPECT_EQ(trim_ascii("\vx"), "\vx");
  EXPECT_TRUE(is_ascii_hex_digit('F'));
  EXPECT_FALSE(is_ascii_hex_digit('g'));
}
