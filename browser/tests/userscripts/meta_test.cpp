/*
 * Feeds small userscript headers to parse_userscript_meta and compares the names, ids, patterns
 * and warnings that come back. Many tests go through parse(), which wraps bare header lines in a
 * complete block; those about block edges or file names hand their own text straight to the
 * parser. The two splitting helpers, for integrity fragments and for lists, are also run directly
 * on tables of values. The last test carries an oversized header on into installed_list_document
 * to bound its size. No state is shared between tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "userscripts/meta.hpp"
#include "userscripts/store.hpp"
#include "userscripts/ui_list.hpp"

namespace lumra::userscripts {
namespace {

// Each line passed in must end in its own newline, or the closing marker would run on from the
// last value. The body() call after the block lets a test see that the stored header stops at the
// marker.
std::string block(const std::string& lines) { return "// ==UserScript==\n" + lines + "// ==/UserScript==\nbody();\n"; }

// With the fixed file name, a header that has no @name comes back as the legacy script "s.user".
ScriptMeta parse(const std::string& lines) { return parse_userscript_meta(block(lines), "s.user.js", true); }

TEST(Meta, HeaderKeysFillTheirMembers) {
  // Case matters for @Name and @updateURL: they follow the lower-case lines and still replace
  // nothing, while @NOFRAMES does count. The bare @match adds no pattern, and the value of @run-at
  // is lower-cased.
  const ScriptMeta m = parse(
      "// @name    Foo  \n// @namespace ns\n// @version 1.2\n// @description d\n// @author a\n"
      "// @icon i\n// @license MIT\n// @homepageurl h\n// @supporturl s\n// @updateurl u\n// @downloadurl dl\n"
      "// @match https://a.test/*, https://b.test/*\n// @match\n// @include *x*\n// @exclude *y*\n"
      "// @exclude-match https://c.test/*\n// @grant GM_getValue\n// @connect a.test b.test\n"
      "// @run-at Document-End\n// @NOFRAMES\n// @Name Ignored\n// @updateURL camel\n// @homepage no\n"
      "// @version second\n");
  EXPECT_EQ(m.name, "Foo");
  EXPECT_EQ(m.namespace_, "ns");
  // The id hashes namespace, newline and trimmed name, so a new version keeps the id and a rename
  // changes it.
  EXPECT_EQ(m.id, sha256_hex("ns\nFoo").substr(0, 16));
  EXPECT_EQ(m.version, "second");  // the last line wins
  EXPECT_EQ(m.description, "d");
  EXPECT_EQ(m.author, "a");
  EXPECT_EQ(m.icon, "i");
  EXPECT_EQ(m.license, "MIT");
  EXPECT_EQ(m.homepage, "h");
  EXPECT_EQ(m.support, "s");
  EXPECT_EQ(m.update_url, "u");
  EXPECT_EQ(m.download_url, "dl");
  EXPECT_EQ(m.matches, (std::vector<std::string>{"https://a.test/*", "https://b.test/*"}));
  EXPECT_EQ(m.includes, std::vector<std::string>{"*x*"});
  EXPECT_EQ(m.excludes, std::vector<std::string>{"*y*"});
  EXPECT_EQ(m.exclude_matches, std::vector<std::string>{"https://c.test/*"});
  EXPECT_EQ(m.grants, std::vector<std::string>{"GM_getValue"});
  EXPECT_EQ(m.connects, (std::vector<std::string>{"a.test", "b.test"}));
  EXPECT_EQ(m.run_at, "document-end");
  EXPECT_TRUE(m.noframes);
  EXPECT_FALSE(m.legacy);
  EXPECT_TRUE(m.warnings.empty());
  // The header is kept as written, spaces around the value included, although the name itself was
  // trimmed.
  EXPECT_NE(m.header.find("// @name    Foo  \n"), std::string::npos);
  EXPECT_EQ(m.header.find("body()"), std::string::npos);
}

// A result of "s.user" means no @name was read and the file name stood in. A one-line block
// comment counts as a header line and a bare star does not; lines outside the markers are ignored,
// and a block that is never closed runs to the end of the text. Repeated byte order marks and CRLF
// endings do no harm.
TEST(Meta, LineFormsAndBlockEdges) {
  struct Case {
    const char* code;
    const char* name;  // expected name ("" = legacy file name)
  } cases[] = {
      {"// ==UserScript==\n/* @name Block */\n// ==/UserScript==\n", "Block"},
      {"// ==UserScript==\n * @name Star\n// ==/UserScript==\n", "s.user"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF// ==UserScript==\r\n// @name Bom\r\n// ==/UserScript==\r\n", "Bom"},
      {"// @name Before\n// ==UserScript==\n// ==/UserScript==\n", "s.user"},
      {"// ==UserScript==\n// ==/UserScript==\n// @name After\n", "s.user"},
      {"// ==UserScript==\n// @name Unclosed", "Unclosed"},
      {"no block at all", "s.user"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_userscript_meta(c.code, "s.user.js", true).name, c.name) << c.code;
}

TEST(Meta, LanguageTags) {
  const ScriptMeta m = parse(
      "// @name Base\n// @name:ru Имя\n// @name:ru Второе\n// @name:RU-ru Тег\n// @name:eng No\n"
      "// @name:en- No\n// @name:en_US No\n// @name:zh-Hans-CN Китай\n// @description:pt-BR Desc\n"
      "// @version:de 3\n");
  EXPECT_EQ(m.name, "Base");
  // Tags keep their case, so "ru" and "RU-ru" are separate keys, and a repeated tag takes the
  // later text. The forms "eng", "en-" and "en_US" are refused and leave the base name alone.
  EXPECT_EQ(m.names, (std::map<std::string, std::string>{{"RU-ru", "Тег"}, {"ru", "Второе"}, {"zh-Hans-CN", "Китай"}}));
  EXPECT_EQ(m.descriptions, (std::map<std::string, std::string>{{"pt-BR", "Desc"}}));
  EXPECT_EQ(m.description, "");
  // A key without translations drops the tag and takes the value as its own.
  EXPECT_EQ(m.version, "3");
}

// The value is trimmed, then cut at the first #sha256=, whose case is ignored. The hash is trimmed
// and lower-cased, but a space before the fragment stays in the address. Any other algorithm is
// left as part of the address.
TEST(Meta, IntegrityFragments) {
  struct Case {
    const char* value;
    const char* url;
    const char* sha;
  } cases[] = {
      {"https://cdn.test/a.js#SHA256=ABCdef", "https://cdn.test/a.js", "abcdef"},
      {"  https://cdn.test/a.js  ", "https://cdn.test/a.js", ""},
      {"https://cdn.test/a.js #sha256= ab ", "https://cdn.test/a.js ", "ab"},
      {"#sha256=0123", "", "0123"},
      {"https://cdn.test/a.js#sha256=", "https://cdn.test/a.js", ""},
      {"https://cdn.test/a.js#sha384=ab", "https://cdn.test/a.js#sha384=ab", ""},
      {"https://cdn.test/a.js#sha256=aa#sha256=bb", "https://cdn.test/a.js", "aa#sha256=bb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_sha256_fragment(c.value), (std::pair<std::string, std::string>{c.url, c.sha})) << c.value;
  }
  const ScriptMeta m = parse(
      "// @name R\n// @match *://a.test/*\n// @resource css https://cdn.test/s.css#sha256=FF\n// @resource lonely\n"
      "// @resource  \n");
  // A resource needs both a name and an address, so "lonely" and the blank line add nothing.
  ASSERT_EQ(m.resources.size(), 1u);
  EXPECT_EQ(m.resources[0], (ScriptResource{.name = "css", .url = "https://cdn.test/s.css", .sha256 = "ff"}));
}

TEST(Meta, Warnings) {
  const std::string w1(warning::no_patterns), w3(warning::all_sites), w4(warning::connect_any),
      w5(warning::require_https), w6(warning::require_no_hash);
  struct Case {
    const char* lines;
    std::vector<std::string> warnings;
  } cases[] = {
      {"// @name A\n", {w1}},
      {"// @name A\n// @include *\n", {}},
      {"// @name A\n// @match *://*/*\n// @match <all_urls>\n", {w3}},
      {"// @name A\n// @match *://a.test/*\n// @run-at Never\n", {"Неизвестный @run-at: never."}},
      {"// @name A\n// @match *://a.test/*\n// @connect *\n// @connect *\n", {w4}},
      {"// @name A\n// @match *://a.test/*\n// @require http://x.test/a.js\n// @require https://x.test/b.js\n",
       {w5, w6, w6}},
      {"// @name A\n// @match *://a.test/*\n// @require #sha256=12\n", {w5}},
      // A legacy script runs at document start whatever its header says.
      {"// @namespace only\n// @run-at bogus\n// @connect *\n", {w3, w4}},
  };
  // Whole lists are compared, so order and repeats count: two all-site patterns warn once, while
  // two requires without a hash warn twice.
  for (const Case& c : cases) EXPECT_EQ(parse(c.lines).warnings, c.warnings) << c.lines;
}

// The word is matched in any case and also drops grants listed before it.
TEST(Meta, GrantNoneClearsEveryGrant) {
  EXPECT_TRUE(parse("// @name G\n// @grant GM_setValue\n// @grant NONE\n").grants.empty());
}

TEST(Meta, LegacyScriptsTakeTheirIdentityFromTheFile) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{"Tool.js", "Tool"}, {"tool.js.js", "tool"}, {"x.JS", "x.JS"}, {"noext", "noext"}};
  // Only a lower-case ".js" is stripped, and repeatedly: "tool.js.js" gives "tool", but "x.JS"
  // stays whole.
  for (const Case& c : cases) {
    const ScriptMeta m = parse_userscript_meta("// ==UserScript==\n// @match https://a.test/*\n// ==/UserScript==\n",
                                               c.file, false);
    EXPECT_TRUE(m.legacy) << c.file;
    EXPECT_EQ(m.name, c.name);
    std::string lower = c.file;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The whole file name is hashed, extension included, after lower-casing: "Tool.js" hashes as
    // "tool.js".
    EXPECT_EQ(m.id, "legacy-" + sha256_hex(lower).substr(0, 12));
    // The header's own @match gives way to every site once the script is legacy.
    EXPECT_EQ(m.matches, std::vector<std::string>{"*://*/*"});
    EXPECT_EQ(m.run_at, "document-start");
    EXPECT_EQ(m.warnings, std::vector<std::string>{std::string(warning::all_sites)});
    EXPECT_FALSE(m.enabled);
  }
  // File names differing only in case are one script.
  EXPECT_EQ(parse_userscript_meta("", "A.js", true).id, parse_userscript_meta("", "a.js", true).id);
}

// Separators include the ideographic and no-break spaces, and a run of them yields no empty items.
// A comma inside a regular expression cuts it too. The literal is split before "b" because a hex
// escape would otherwise swallow that letter as another digit.
TEST(Meta, ListValuesCutAtWhiteSpaceAndCommas) {
  struct Case {
    const char* value;
    std::vector<std::string> items;
  } cases[] = {
      {"a, b", {"a", "b"}},
      {",,a\xE3\x80\x80" "b\xC2\xA0,c ", {"a", "b", "c"}},
      {"/x{1,3}/", {"/x{1", "3}/"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_meta_list(c.value), c.items) << c.value;
}

}  // namespace
}  // namespace lumra::userscripts

namespace lumra::userscripts {
namespace {

// A header of megabyte-long texts: each is cut (names and the like as tab
// titles are, descriptions longer), an overlong address is dropped rather
// than cut, translations past the cap are left out, and the id still comes
// from the whole name, so the script keeps it.
TEST(Meta, HeaderTextsAreCappedButTheIdComesFromTheWholeName) {
  const std::string huge(1 << 20, 'x');
  // Two-byte letters tell a cap counted in characters from one counted in bytes.
  const std::string cyrillic_huge = [] {
    std::string s;
    for (int i = 0; i < 400'000; ++i) s += "ж";
    return s;
  }();
  std::string lines = "// @name " + huge + "\n// @namespace " + cyrillic_huge + "\n// @version " + huge +
                      "\n// @author " + huge + "\n// @license " + huge + "\n// @description " + huge +
                      "\n// @icon data:" + huge + "\n// @homepageurl https://" + huge + "\n// @supporturl https://s.test/" +
                      "\n// @updateurl https://" + huge + "\n// @downloadurl https://" + huge + "\n// @run-at " + huge +
                      "\n// @match https://a.test/*\n";
  for (int i = 0; i < 100; ++i) {
    // Gives distinct two-letter tags: 0 is "aa", 26 is "ba" and 99 is "dv".
    const std::string tag = std::string(1, static_cast<char>('a' + i / 26)) + static_cast<char>('a' + i % 26);
    lines += "// @name:" + tag + " " + huge.substr(0, 5000) + "\n// @description:" + tag + " " + huge.substr(0, 5000) + "\n";
  }
  const ScriptMeta m = parse(lines);
  EXPECT_EQ(m.id, sha256_hex(cyrillic_huge + "\n" + huge).substr(0, 16));
  EXPECT_EQ(m.name, huge.substr(0, kMetaShortChars));
  EXPECT_EQ(m.namespace_.size(), kMetaShortChars * 2);  // characters, not bytes
  for (const std::string* text : {&m.version, &m.author, &m.license}) EXPECT_EQ(text->size(), kMetaShortChars);
  EXPECT_EQ(m.description.size(), kMetaDescriptionChars);
  // A cut address would point somewhere else, so these come back empty; the short support address
  // survives.
  for (const std::string* address : {&m.icon, &m.homepage, &m.update_url, &m.download_url}) EXPECT_EQ(*address, "");
  EXPECT_EQ(m.support, "https://s.test/");
  // An unknown value falls back to document-idle, and the warning quotes it cut to the short cap.
  EXPECT_EQ(m.run_at, "document-idle");
  ASSERT_FALSE(m.warnings.empty());
  EXPECT_EQ(m.warnings[0], std::string(warning::unknown_run_at) + huge.substr(0, kMetaShortChars) + ".");
  EXPECT_EQ(m.names.size(), kMetaLanguages);
  EXPECT_EQ(m.descriptions.size(), kMetaLanguages);
  EXPECT_EQ(m.names.begin()->first, "aa");  // the first tags in byte order are kept
  for (const auto& [tag, text] : m.names) EXPECT_EQ(text.size(), kMetaShortChars) << tag;
  for (const auto& [tag, text] : m.descriptions) EXPECT_EQ(text.size(), kMetaDescriptionChars) << tag;
  // What every push carries for it stays a few kilobytes.
  InstalledScript installed;
  // Assigns only the ScriptMeta part, leaving the other InstalledScript members at their defaults.
  static_cast<ScriptMeta&>(installed) = m;
  EXPECT_LT(installed_list_document({installed}).dump().size(), std::size_t{16'000});
}

}  // namespace
}  // namespace lumra::userscripts
