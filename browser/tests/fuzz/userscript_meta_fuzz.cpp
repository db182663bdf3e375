// Feeds any bytes to the header parser, then the patterns it found to the
// page matchers, and checks what the parser promises: it always returns a
// record with an id and a known run time, and a legacy script runs
// everywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
  for (const auto& p : m.matches) (void)us::match_pattern_matches(p, "https://a.test/x?y#z");
  for (const auto& p : m.includes) (void)us::include_matches(p, "https://a.test/x?y#z");
  (void)us::script_matches_url(m, code);
  (void)us::connect_allowed(m.connects, us::url_host(code), "a.test");
  return 0;
}
