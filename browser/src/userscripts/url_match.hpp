#pragma once

// Which pages a userscript runs on and which hosts its requests may reach.
// Nothing here fails: a text that cannot be read simply does not match.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "userscripts/meta.hpp"

namespace lumra::userscripts {

struct UrlParts {
  std::string scheme{};  // lower-cased
  std::string host{};    // lower-cased, no user information, no port
  std::string path{};    // begins with "/", no query, no fragment
  friend bool operator==(const UrlParts&, const UrlParts&) = default;
};

// The authority ends at the first "/", "?" or "#", as the HTTP client reads
// it, so "https://a.test?@b.test/" names a.test. A text with a backslash, a
// control character or a space is refused: clients read those differently.
// A bracketed IPv6 address is the host, brackets included ("[::1]").
[[nodiscard]] std::optional<UrlParts> split_url(std::string_view url);
[[nodiscard]] std::string url_host(std::string_view url);

[[nodiscard]] bool glob_match(std::string_view text, std::string_view pattern);
// The page's runtime applies the same rules to the page it runs in: the
// page's query takes part in the path, and a pattern that names a port
// admits that port only. So the bridge admits exactly the scripts that run.
[[nodiscard]] bool match_pattern_matches(std::string_view pattern, std::string_view url);
// A pattern between slashes is a regular expression (RE2: linear time, no
// recursion, so a user's expression can neither hang nor overflow the
// stack). One RE2 cannot read (look-around, back-references) goes to the
// fallback matcher when one is set; one that neither reads falls back to a
// glob.
[[nodiscard]] bool include_matches(std::string_view pattern, std::string_view url);

// A search for `expression` anywhere in `text` in a backtracking dialect,
// bounded so that no expression hangs its caller: true or false, or none
// when it cannot read the expression.
using RegexSearch = std::optional<bool> (*)(std::string_view expression, std::string_view text);
// Set once at start-up by the toolkit's layer, which owns such a matcher;
// without one, an expression RE2 refuses matches nothing.
void set_regex_fallback(RegexSearch search);
[[nodiscard]] bool script_matches_url(const ScriptMeta& script, std::string_view url);
// The engine's address patterns for the documents a script may run in,
// origins only: a page that changes its address in place (history API,
// fragment) keeps its origin, and the runtime starts a script there once
// the new address matches. None when some page of any origin may match
// (a header-less script, "<all_urls>", a regular expression, a host glob).
[[nodiscard]] std::optional<std::vector<std::string>> script_sites(const ScriptMeta& script);

[[nodiscard]] bool connect_allowed(const std::vector<std::string>& connects, std::string_view request_host,
                                   std::string_view page_host);

}  // namespace lumra::userscripts
