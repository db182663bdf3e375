/*
 * Runs tables of addresses through the helpers that take a host or an origin out of text. The same
 * input can give different answers by design: host_of_url drops a numeric port and trailing dots,
 * while url_origin keeps both. Non-ASCII names come out in Punycode, and nullopt means that no
 * host or origin could be had.
 */
#include "base/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumra::base {
namespace {

using Host = std::optional<std::string>;

// One row for all three tables; expected holds a host or a whole origin.
struct Case {
  std::string input;
  Host expected;
};

// A port is cut only when nothing but digits follows the colon, so :80a stays, and a bracketed
// IPv6 host keeps its port. User info ends at the last @. A host of dots alone becomes an empty
// string, which is not the same answer as nullopt.
TEST(HostOfUrl, Table) {
  const std::vector<Case> cases = {
      {"https://user:pw@WWW.Example.COM:8443/path?q=1#frag", "www.example.com"},
      {"HTTP://Example.com", "example.com"},
      {"file:///home/user/page.html", std::nullopt},
      {"file://server/share", "server"},
      {"ftp://example.com/", std::nullopt},
      {"://example.com/", std::nullopt},
      {"example.com:8080/path", "example.com"},
      {"example.com:", "example.com"},
      {"example.com:80a", "example.com:80a"},
      {"https://[2001:db8::1]:8443/x", "[2001:db8::1]:8443"},
      {"https://example.com./", "example.com"},
      {"https://.../", ""},
      {"https:///path", std::nullopt},
      {"https://a@b@Host.test/", "host.test"},
      {"https://Пример.РФ/путь", "xn--e1afmkfd.xn--p1ai"},
      {"https://BÜCHER.de:443/", "xn--bcher-kva.de"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_of_url(c.input), c.expected) << c.input;
}

// Stricter than host_of_url: blanks around the input are dropped, but a space or underscore
// inside, a host of dots alone, or more than 253 characters is refused.
TEST(HostFromInput, Table) {
  const std::vector<Case> cases = {
      {"  Example.COM.  ", "example.com"},
      {"https://Sub.Example.com/page", "sub.example.com"},
      {"example.com:8080", "example.com"},
      {"exa mple.com", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ftp://example.com", "ftp"},  // another scheme: read again as a host after https://
      {"ex_ample.com", std::nullopt},
      {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
      {"[::1]", "[::1]"},
      {"...", std::nullopt},
      {std::string(253, 'a'), std::string(253, 'a')},
      {std::string(254, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host_from_input(c.input), c.expected) << c.input;
}

TEST(UrlOrigin, Table) {
  const std::vector<Case> cases = {
      {"HTTPS://User@Example.COM:8443/path?x#y", "https://example.com:8443"},
      {"http://example.com./", "http://example.com."},
      {"https://example.com", "https://example.com"},
      {"file:///tmp/x", std::nullopt},
      {"example.com/path", std::nullopt},
      {"https:///nothing", std::nullopt},
      {"https://Пример.рф:8080/", "https://xn--e1afmkfd.xn--p1ai:8080"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_origin(c.input), c.expected) << c.input;
}

TEST(HostToAscii, AsciiUnchangedInvalidNamesRefused) {
  // An ASCII name comes back with its case kept; lower-casing is left to the callers.
  EXPECT_EQ(host_to_ascii("Example.com"), "Example.com");
  EXPECT_EQ(host_to_ascii("münchen.de"), "xn--mnchen-3ya.de");
  EXPECT_EQ(host_to_ascii("\xff\xfe.test"), std::nullopt);
}

}  // namespace
}  // namespace lumra::base
