#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/page_match_table.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::userscripts {
namespace {

TEST(UrlMatch, SplitUrl) {
  struct Case {
    const char* url;
    std::optional<UrlParts> parts;
  } cases[] = {
      {"HTTPS://User:Pw@Example.TEST:8443/a/B?q=1#f", UrlParts{"https", "example.test", "/a/B"}},
      {"https://a.test", UrlParts{"https", "a.test", "/"}},
      {"https://a.test#x/y", UrlParts{"https", "a.test", "/"}},
      {"file:///home/u/x.html", UrlParts{"file", "", "/home/u/x.html"}},
      {"about:blank", std::nullopt},
      // The authority ends where the HTTP client ends it: the host here is
      // evil.example, whatever follows the "?".
      {"https://evil.example?@allowed.example/", UrlParts{"https", "evil.example", "/"}},
      {"https://evil.example#@allowed.example/", UrlParts{"https", "evil.example", "/"}},
      {"https://u@evil.example?x=@allowed.example", UrlParts{"https", "evil.example", "/"}},
      // Texts clients read in different ways are refused outright.
      {"https://evil.example\\@allowed.example/", std::nullopt},
      {"https://allowed.example\\.evil.example/", std::nullopt},
      {"https://evil.example /@allowed.example/", std::nullopt},
      {"https://evil.example\t@allowed.example/", std::nullopt},
      {"https://allowed.example\n.evil.example/", std::nullopt},
      // An IPv6 address is one host: cut at its first colon, every one
      // would be the same host "[" to @connect's "self".
      {"https://[::1]:8080/x", UrlParts{"https", "[::1]", "/x"}},
      {"http://[FE80::1]/x?y", UrlParts{"http", "[fe80::1]", "/x"}},
      {"http://[::1/x", std::nullopt},
      {"http://[::1]x/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split_url(c.url), c.parts) << c.url;
  EXPECT_FALSE(connect_allowed({"self"}, url_host("http://[fe80::1]/x"), url_host("http://[::1]:8080/")));
  EXPECT_TRUE(connect_allowed({"self"}, url_host("http://[::1]/x"), url_host("http://[::1]:8080/")));
  EXPECT_TRUE(connect_allowed({"[::1]"}, url_host("http://[::1]:8080/x"), "p.test"));
  EXPECT_EQ(url_host("https://evil.example?@allowed.example/"), "evil.example");
  EXPECT_EQ(url_host("not a url"), "");
}

TEST(UrlMatch, Glob) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"abc", "a*b*c", true},   {"aXXbYYc", "a*b*c", true}, {"acb", "a*b*c", false}, {"", "*", true},
      {"", "", true},           {"x", "", false},           {"abc", "abc", true},    {"abcd", "abc", false},
      {"a*c", "a*c", true},     {"ab", "a**", true},        {"a?c", "a?c", true},    {"abc", "a?c", false},
      {"путь/файл", "путь*", true}, {"ппп", "п*п", true},   {"mississippi", "*sip*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(UrlMatch, MatchPatterns) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  } cases[] = {
      {"*://*/*", "http://a.test/x", true},
      {"*://*/*", "https://b.test/", true},
      {"*://*/*", "file:///etc/x", false},
      {"*://*/*", "ftp://a.test/x", false},
      {"ftp://*/*", "ftp://a.test/x", true},
      {"<all_urls>", "file:///x", true},
      {" <all_urls> ", "https://a.test/", true},
      {"<all_urls>", "ftp://a.test/", false},
      {"https://*.example.test/*", "https://example.test/", true},
      {"https://*.example.test/*", "https://a.b.example.test/p", true},
      {"https://*.example.test/*", "https://badexample.test/", false},
      {"file://whatever/home/*", "file:///home/u", true},
      {"file:///home/*", "file:///etc/u", false},
      {"https://a.test/*", "https://b.test/", false},
      {"https://a.test/*", "https://a.test?@b.test/", true},
      {"https://b.test/*", "https://a.test?@b.test/", false},
      {"http://a.test/*", "https://a.test/", false},
      {"nonsense", "https://a.test/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(match_pattern_matches(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
}

// The page's runtime decides where a script runs and this test decides what
// its bridge messages may do: both read one table (the runtime's own test in
// js/runtime.test.js reads the same file), so a script that runs on a page
// can use its grants there.
TEST(UrlMatch, ThePageAndTheBrowserAgreeOnEveryCase) {
  const auto cases = match_table::page_match_cases();
  ASSERT_FALSE(cases.empty());
  // No toolkit here: its rows get the other answer (the toolkit's own
  // test reads them with its matcher).
  for (const auto& c : cases)
    EXPECT_EQ(script_matches_url(c.script, c.url), c.runs != c.toolkit) << c.url << " " << c.script.includes.size();
}

// The expressions RE2 refuses go to the registered matcher, and only those;
// its "cannot read" leaves the old glob.
std::vector<std::string> fallback_asked;
std::optional<bool> fallback_stub(std::string_view expression, std::string_view text) {
  fallback_asked.emplace_back(expression);
  if (expression == "unreadable(?=") return std::nullopt;
  return text.find("yes") != std::string_view::npos;
}

TEST(UrlMatch, ExpressionsRe2RefusesGoToTheRegisteredMatcher) {
  EXPECT_FALSE(include_matches("/a(?=b)/", "https://ab.test/yes")) << "nothing registered: no match";
  set_regex_fallback(fallback_stub);
  fallback_asked.clear();
  EXPECT_TRUE(include_matches("/a(?=b)/", "https://ab.test/yes"));
  EXPECT_FALSE(include_matches(" /(a)\\1/ ", "https://ab.test/no"));
  EXPECT_TRUE(include_matches("/ab/", "https://ab.test/no")) << "RE2 reads it: the fallback is not asked";
  EXPECT_FALSE(include_matches("/unreadable(?=/", "https://ab.test/yes"));
  EXPECT_TRUE(include_matches("/unreadable(?=/", "/unreadable(?=/")) << "neither reads it: a glob";
  EXPECT_EQ(fallback_asked, (std::vector<std::string>{"a(?=b)", "(a)\\1", "unreadable(?=", "unreadable(?="}));
  set_regex_fallback(nullptr);
  EXPECT_FALSE(include_matches("/a(?=b)/", "https://ab.test/yes"));
}

TEST(UrlMatch, IncludePatterns) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  } cases[] = {
      {"/news\\.test/", "https://www.news.test/a", true},
      {"/^https:\\/\\/a\\.test/", "https://a.test/", true},
      {"/^http:/", "https://a.test/", false},
      {"/(/", "https://a.test/(/", false},  // does not compile: a glob, which needs the whole URL
      {"/(/", "/(/", true},
      {"https://a.test/*", "https://a.test/x?y#z", true},
      {"a.test/*", "https://a.test/x", false},
      {"*a.test/*", "https://a.test/x", true},
      {"*", "https://a.test/", true},
      {"/", "/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(include_matches(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
}

TEST(UrlMatch, HostileExpressionsNeitherHangNorOverflow) {
  const std::string long_a(100000, 'a');
  const std::string deep = "/" + std::string(200000, '(') + "a" + std::string(200000, ')') + "/";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(include_matches("/^(a+)+$/", "https://a.test/" + long_a + "!"));
  EXPECT_FALSE(include_matches("/(a|aa)*b/", long_a));
  EXPECT_TRUE(include_matches(deep, "https://a.test/"));
  EXPECT_FALSE(include_matches(deep, "https://x.test/"));
  // Linear matching: seconds would mean backtracking. Generous for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(UrlMatch, ScriptPageTest) {
  ScriptMeta s;
  s.name = "S";
  s.matches = {"https://*.a.test/*"};
  s.includes = {"/b\\.test/"};
  s.excludes = {"*secret*"};
  s.exclude_matches = {"https://x.a.test/*"};
  struct Case {
    const char* url;
    bool match;
  } cases[] = {
      {"https://a.test/", true},        {"https://w.a.test/p", true},  {"https://b.test/", true},
      {"https://a.test/?q=secret", false}, {"https://x.a.test/", false}, {"https://c.test/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(script_matches_url(s, c.url), c.match) << c.url;

  ScriptMeta empty;
  empty.name = "E";
  EXPECT_FALSE(script_matches_url(empty, "https://a.test/"));
  ScriptMeta legacy = parse_userscript_meta("", "old.js", true);
  legacy.matches.clear();  // patterns play no part for a legacy script
  EXPECT_TRUE(script_matches_url(legacy, "file:///x"));
  EXPECT_FALSE(script_matches_url(legacy, "ftp://a.test/"));
  EXPECT_FALSE(script_matches_url(legacy, "HTTP://a.test/"));
}

// The engine's reading of an origin pattern ("scheme://host/*"), as far
// as the sites below use it: the scheme exactly, the host exactly or, after
// "*.", itself and its subdomains; every port.
bool engine_admits(const std::string& site, std::string_view url) {
  const auto u = split_url(url);
  if (!u) return false;
  const std::size_t sep = site.find("://");
  if (site.substr(0, sep) != u->scheme) return false;
  if (u->scheme == "file") return true;
  const std::string host = site.substr(sep + 3, site.find('/', sep + 3) - sep - 3);
  if (host == "*") return true;
  if (host.starts_with("*."))
    return u->host == host.substr(2) || u->host.ends_with(host.substr(1));
  return u->host == host;
}

// The runtime loads only on the sites these name, so they must admit every
// page a script matches, its same-document address changes included.
TEST(UrlMatch, ScriptSitesCoverEveryPageTheScriptMatches) {
  const auto script = [](std::vector<std::string> matches, std::vector<std::string> includes = {}) {
    ScriptMeta s;
    s.name = "S";
    s.matches = std::move(matches);
    s.includes = std::move(includes);
    return s;
  };
  using Sites = std::optional<std::vector<std::string>>;
  const struct {
    ScriptMeta s;
    Sites sites;
  } cases[] = {
      {script({"https://a.test/only/this"}), Sites{{"https://a.test/*"}}},
      {script({"*://*.A.test/*", "http://127.0.0.1:8080/x*"}),
       Sites{{"http://*.a.test/*", "http://127.0.0.1/*", "https://*.a.test/*"}}},
      {script({"file:///home/*", "ftp://a.test/*", "about:blank", "chrome://x/*"}), Sites{{"file:///*"}}},
      {script({}, {"https://b.test/*", "http://b.test:81/p?q=*"}), Sites{{"http://b.test/*", "https://b.test/*"}}},
      {script({}), Sites{std::vector<std::string>{}}},
      {script({"<all_urls>"}), std::nullopt},
      {script({"https://*x.test/*"}), std::nullopt},
      {script({"https://[::1]/*"}), std::nullopt},
      {script({"https://u@a.test/*"}), std::nullopt},
      {script({}, {"*"}), std::nullopt},
      {script({}, {"http*://a.test/*"}), std::nullopt},
      {script({}, {"https://*.a.test/*"}), std::nullopt},
      {script({}, {"/^https:\\/\\/a\\.test\\//"}), std::nullopt},
      {parse_userscript_meta("", "old.js", true), std::nullopt},
  };
  const char* pages[] = {"https://a.test/only/this", "https://a.test/other", "http://w.a.test:9/x",
                         "https://a.test/", "http://127.0.0.1:8080/xyz", "file:///home/u/p.html",
                         "https://b.test/", "http://b.test:81/p?q=1", "https://evil.test/?https://b.test/",
                         "https://evil.test/https://a.test/"};
  for (const auto& c : cases) {
    const Sites sites = script_sites(c.s);
    EXPECT_EQ(sites, c.sites) << (c.s.matches.empty() ? "" : c.s.matches[0]);
    if (!sites) continue;
    for (const char* page : pages) {
      if (!script_matches_url(c.s, page)) continue;
      EXPECT_TRUE(std::ranges::any_of(*sites, [&](const std::string& site) { return engine_admits(site, page); }))
          << page;
    }
  }
}

TEST(UrlMatch, ConnectAllowed) {
  struct Case {
    std::vector<std::string> connects;
    const char* request_url;
    const char* page_host;
    bool allowed;
  } cases[] = {
      {{"*.Example.TEST "}, "https://API.example.test/x", "p.test", true},
      {{"*.Example.TEST "}, "https://example.test/", "p.test", true},
      {{"*.example.test"}, "https://badexample.test/", "p.test", false},
      {{"self"}, "https://P.test/x", "p.test", true},
      {{"self"}, "https://q.test/x", "p.test", false},
      {{"self"}, "https://self/x", "p.test", true},
      {{}, "https://p.test/", "p.test", false},
      {{"*"}, "https://any.test/", "p.test", true},
      {{"allowed.example"}, "https://allowed.example/", "p.test", true},
      // Authority tricks: the host is the one the client connects to.
      {{"allowed.example"}, "https://evil.example?@allowed.example/", "p.test", false},
      {{"allowed.example"}, "https://evil.example#@allowed.example/", "p.test", false},
      {{"allowed.example"}, "https://allowed.example@evil.example/", "p.test", false},
      {{"allowed.example"}, "https://allowed.example:443@evil.example/", "p.test", false},
      {{"allowed.example"}, "https://evil.example\\@allowed.example/", "p.test", false},
      {{"allowed.example"}, "https://user@allowed.example:8443/x", "p.test", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connect_allowed(c.connects, url_host(c.request_url), c.page_host), c.allowed) << c.request_url;
  }
}

}  // namespace
}  // namespace lumra::userscripts
