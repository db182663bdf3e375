/*
 * Pins the text helpers that search uses on HTML: escaping, entity decoding, tag removal and cuts
 * to a byte limit. Each test hands literal strings to one or two free functions and compares the
 * whole result, so nothing carries over between tests.
 */
#include "search/html_text.hpp"

#include <gtest/gtest.h>

namespace lumra::search {
namespace {

TEST(HtmlText, EscapeAndUnescapeTable) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case escapes[] = {
      {"x & y", "x &amp; y"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's"},  // the apostrophe stays
      {"&amp;", "&amp;amp;"},
      {"Кот", "Кот"},
  };
  for (const auto& c : escapes) {
    EXPECT_EQ(escape_html(c.text), c.escaped) << c.text;
    // The row for &amp;amp; must come back as &amp;, so the ampersand replacement may not run
    // again over its own output.
    EXPECT_EQ(unescape_html_entities(c.escaped), c.text) << c.escaped;
  }

  struct Decode {
    const char* text;
    const char* decoded;
  };
  const Decode decodes[] = {
      {"&amp;lt;", "<"},  // &amp; goes first
      {"a&nbsp;b&#39;c&apos;d", "a b'c'd"},
      {"&#1055;&#x440;и&#xZZ;&#65;", "При&#xZZ;&#65;"},  // the first bad one ends decoding
      {"&#X41;&#+66;&#x+43;", "ABC"},
      {"&#xD800;&#65;", "&#xD800;&#65;"},  // a surrogate is no character
      {"&#x110000;", "&#x110000;"},
      {"&#;&#65;", "&#;&#65;"},  // an empty body stops
      {"&#65", "&#65"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&copy; stays", "&copy; stays"},
  };
  // An upper-case X and a leading plus are accepted: hex 41, decimal 66 and hex 43 give ABC.
  // 128512 needs four UTF-8 bytes.
  for (const auto& c : decodes) EXPECT_EQ(unescape_html_entities(c.text), c.decoded) << c.text;
}

TEST(HtmlText, TagsGoAndWhiteSpaceCollapses) {
  EXPECT_EQ(strip_html_tags("  <b>Hello</b>,\n\t <i>wide</i>   world "), "Hello, wide world");
  EXPECT_EQ(strip_html_tags("<a href=\"x\"></a>"), "");
  // A tag leaves nothing behind, not even a space.
  EXPECT_EQ(strip_html_tags("one<br>two"), "onetwo");
}

TEST(HtmlText, CutsNeverSplitACharacter) {
  const std::string cyrillic = "ёжик";  // two bytes each
  // Three bytes cover one letter and half of the next, so the cut falls back to two.
  EXPECT_EQ(cut_utf8_bytes(cyrillic, 3), "ё");
  EXPECT_EQ(cut_utf8_bytes(cyrillic, 4), "ёж");
  EXPECT_EQ(cut_utf8_bytes(cyrillic, 100), cyrillic);
}

}  // namespace
}  // namespace lumra::search
