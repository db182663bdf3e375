/*
 * Checks the text rules for site origins with tables of input and expected result.
 * normalize_origin tidies an origin and refuses nothing, origin_from_site_input turns what a user
 * typed into an origin or an empty string, and url_authority splits off scheme and authority.
 * origin_matches decides whether a saved entry fits a page, with or without subdomains.
 */
#include "vault/origin.hpp"

#include <gtest/gtest.h>

namespace lumra::vault {
namespace {

TEST(NormalizeOrigin, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"  HTTPS://Example.COM:443 \t", "https://example.com"},
      {"\u00a0\u3000https://example.com\u2003", "https://example.com"},
      {"http://Example.com:80", "http://example.com"},
      {"http://example.com:8080", "http://example.com:8080"},
      {"https://example.com:443/", "https://example.com:443/"},
      {"https://example.com:8443", "https://example.com:8443"},
      {"http://example.com:443", "http://example.com:443"},
      {"https://example.com:80", "https://example.com:80"},
      {"https://:443", "https://"},
      {"http://:80", "http://"},
      {" Example.COM ", "example.com"},
      {"https://ПРИМЕР.рф", "https://ПРИМЕР.рф"},  // only ASCII letters are lowered
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_origin(in), out) << in;
}

TEST(OriginFromSiteInput, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"Example.com/login?x=1", "https://example.com"},
      {"  http://Example.com:80/path ", "http://example.com"},
      {"https://user:pw@Example.com:8443/a", "https://example.com:8443"},
      {"https://example.com:443", "https://example.com"},
      {"HTTPS://example.com#frag", "https://example.com"},
      {"   ", ""},
      {"", ""},
      {"ftp://example.com", ""},
      {"https:///path", ""},
      {"javascript://alert(1)", ""},
      // Read with "https://" before them these would be a host with a port
      // that is no number; no such site exists.
      {"javascript:alert(1)", ""},
      {"JavaScript:alert(document.cookie)", ""},
      {"data:text/html,<script>x</script>", ""},
      {"vbscript:msgbox", ""},
      {"https://example.com:99999", ""},
      {"https://example.com:", ""},
      {"https://exa mple.com", ""},
      {"https://<b>.test", ""},
      {"localhost:3000/app", "https://localhost:3000"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://[::1]:8443/x", "https://[::1]:8443"},
      {"https://my_host.test", "https://my_host.test"},
      {"https://пример.рф", "https://пример.рф"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(origin_from_site_input(in), out) << in;
}

TEST(UrlAuthority, SplitsSchemeAndAuthority) {
  const auto a = url_authority("https://login.example.com:8443/path");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "https");
  EXPECT_EQ(a->authority, "login.example.com:8443");
  // Text without "://" and a URL with an empty authority both give no result, so callers must test
  // before using the parts.
  EXPECT_FALSE(url_authority("example.com"));
  EXPECT_FALSE(url_authority("https:///x"));
}

TEST(OriginMatches, Table) {
  struct Case {
    const char* entry;
    const char* page;
    bool subdomains;
    bool expected;
  };
  // Without subdomains the normalized texts must be equal, so a page with a path fails. With them,
  // equal texts still match, and otherwise the hosts are compared: the page's host must be the
  // entry's or end in a dot plus it, which lets in a.b.example.com but not badexample.com. The
  // schemes must agree, a port such as 8443 on either side rules a subdomain out, and IP addresses
  // have no subdomains. It works one way: an entry for login.example.com does not fit example.com.
  const Case cases[] = {
      {"https://example.com", "https://example.com", false, true},
      {"https://EXAMPLE.com:443", " https://example.com", false, true},
      {"https://example.com", "https://login.example.com", false, false},
      {"https://example.com", "https://login.example.com", true, true},
      {"https://example.com", "https://a.b.example.com", true, true},
      {"https://login.example.com", "https://example.com", true, false},
      {"https://example.com", "https://badexample.com", true, false},
      {"https://example.com", "http://login.example.com", true, false},
      {"https://example.com", "https://example.com/path", false, false},
      {"https://example.com", "https://example.com/path", true, true},
      {"https://example.com:8443", "https://login.example.com:8443", true, false},
      {"https://example.com", "https://login.example.com:8443", true, false},
      {"https://example.com:8443", "https://example.com:8443", true, true},
      {"https://1.2.3.4", "https://5.1.2.3.4", true, false},
      {"https://2.3.4", "https://1.2.3.4", true, false},
      {"https://[::1]", "https://[::1]", true, true},
      {"https://[::1]", "https://a.[::1]", true, false},
      {"example.com", "login.example.com", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_matches(c.entry, c.page, c.subdomains), c.expected)
        << c.entry << " vs " << c.page << " subdomains=" << c.subdomains;
  }
}

}  // namespace
}  // namespace lumra::vault
