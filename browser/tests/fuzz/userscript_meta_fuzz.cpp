// Feeds any bytes to the header parser, then the patterns it found to the
// page matchers, and checks what the parser promises: it always returns a
// record with an id and a known run time, a legacy script runs everywhere,
// and the header's texts stay within their caps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_corpus.hpp"
#include "userscripts/meta.hpp"
#include "userscripts/url_match.hpp"

namespace us = lumra::userscripts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const us::ScriptMeta m = us::parse_userscript_meta(code, "fuzz.user.js", true);
  constexpr std::string_view kRunAt[] = {"document-start", "document-end", "document-idle", "document-body"};
  if (m.id.empty() || std::ranges::find(kRunAt, m.run_at) == std::end(kRunAt)) __builtin_trap();
  if (m.legacy && (m.matches.size() != 1 || m.matches[0] != "*://*/*" || m.run_at != "document-start"))
    __builtin_trap();
  // The texts that reach the scripts panel and the pages keep their caps.
  for (const std::string* text : {&m.name, &m.namespace_, &m.version, &m.author, &m.license})
    lumra::fuzz::check(text->size() <= 4 * us::kMetaShortChars, "a short header text is capped");
  lumra::fuzz::check(m.description.size() <= 4 * us::kMetaDescriptionChars, "the description is capped");
  lumra::fuzz::check(m.names.size() <= us::kMetaLanguages && m.descriptions.size() <= us::kMetaLanguages,
                     "translations are capped");
  for (const std::string* address : {&m.icon, &m.homepage, &m.support, &m.update_url, &m.download_url})
    lumra::fuzz::check(address->size() <= us::kMetaAddressBytes, "an address is capped");
  for (const auto& p : m.matches) (void)us::match_pattern_matches(p, "https://a.test/x?y#z");
  for (const auto& p : m.includes) (void)us::include_matches(p, "https://a.test/x?y#z");
  (void)us::script_matches_url(m, code);
  (void)us::connect_allowed(m.connects, us::url_host(code), "a.test");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {
    "// ==UserScript==\n// @name A\n// @namespace n\n// @match https://*.a.test/*\n// @include /a\\.test/\n"
    "// @require https://c.test/x.js#sha256=ab\n// @resource r https://c.test/r.css\n// @connect *\n"
    "// @run-at document-end\n// @name:ru Б\n// ==/UserScript==\ncode();\n",
    "\xEF\xBB\xBF// ==UserScript==\r\n/* @grant none */\r\n// @exclude *x*\r\n",
    "",
          },
          .tokens = {
    "// ==UserScript==\n", "// ==/UserScript==\n", "// @", "/* @", " */", "\n", "\r\n", " ", "\t", ",", ":",
    "name", "namespace", "match", "include", "exclude", "exclude-match", "grant", "connect", "require", "resource",
    "run-at", "noframes", "NOFRAMES", "description", "version", "updateurl", "none", "*", "*.", "self", "<all_urls>",
    "*://*/*", "https://", "http://", "file://", "/", "?", "#", "@", "\\", "#sha256=", "#SHA256=ABCDEF", ":ru",
    ":zh-Hans-CN", ":eng", "\xEF\xBB\xBF", "\xE3\x80\x80", "\xC2\xA0", "\xE2\x80\xA8", "/(a+)+$/", "/(/", "/[/",
    "/\\p{L}+/", "((((((((((", "))))))))))", "{1,3}", ".js", "\xFF", "\xC3", "\xF0\x9F\x98\x80", "document-start",
          }};
}
