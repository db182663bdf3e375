/*
 * Table tests for the checks that judge a site by the text of its host or address alone. The first
 * three tests cover the single checks on a bare host; the last covers address_warnings on whole
 * addresses, where the order of the rules matters. Table rows pair an input with the wanted answer
 * and print the input on failure.
 */
#include "adblock/danger/danger.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumra::adblock {
namespace {

// A match has to start at a label boundary and reach the end of the host. The parent domain alone
// and a listed name followed by further labels must both fail.
TEST(DangerousSite, TestHostsAndTheirSubdomainsOnly) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"malware.wicar.org", true},
      {"deep.www.malware.wicar.org", true},
      {"testsafebrowsing.appspot.com", true},
      {"x.malware.testing.google.test", true},
      {"secure.eicar.org", true},
      {"evilmalware.wicar.org", false},  // same letters, not a subdomain
      {"wicar.org", false},
      {"malware.wicar.org.example", false},
      {"", false},
  };
  for (auto [host, want] : cases) EXPECT_EQ(is_malware_test_host(host), want) << host;
}

TEST(DangerousSite, IpLiteralTable) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"8.8.8.8", true},         {"93.184.216.34", true},   {"[2001:4860::8888]", true}, {"2001:4860::8888", true},
      {"192.168.1.1", false},    {"10.1.2.3", false},       {"127.0.0.1", false},       {"[::1]", false},
      {"172.16.0.1", false},     {"172.31.255.255", false}, {"172.32.0.1", true},       {"169.254.1.1", false},
      {"0.0.0.0", false},        {"255.255.255.255", false}, {"192.0.2.7", false},      {"198.51.100.1", false},
      {"203.0.113.9", false},    {"[fd00::1]", false},      {"[fe80::1]", false},       {"[::]", false},
      {"1.2.3", false},          {"1.2.3.4.5", false},      {"example.com", false},     {"", false},
      {"[[8.8.8.8]]", true},
  };
  for (auto [host, want] : cases) EXPECT_EQ(is_ip_host(host), want) << host;
}

// The full "xn--" must open a label, but that label can be a later one, as in "a.xn--p1ai".
TEST(DangerousSite, PunycodeLabels) {
  EXPECT_TRUE(has_punycode_label("xn--80ak6aa92e.com"));
  EXPECT_TRUE(has_punycode_label("a.xn--p1ai"));
  EXPECT_FALSE(has_punycode_label("xn-.com"));
  EXPECT_FALSE(has_punycode_label("abcxn--.com"));
  EXPECT_FALSE(has_punycode_label("XN--p1ai"));  // callers pass lower case
}

// At most one warning comes back, and nullopt means none. The IP warning needs plain http and a
// public address, whatever the port. The scheme's case does not matter, and ftp, file and
// addresses without a scheme give no warning.
TEST(DangerousSite, AddressWarningTable) {
  const std::string at = "в адресе есть символ @: настоящий сайт может быть другим";
  const std::string puny = "домен записан в punycode (xn--) и может маскироваться под другой сайт";
  const std::string ip = "сайт открывается по IP-адресу без домена и без HTTPS";
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"https://bank.example@evil.test/login", at},
      {"HTTP://user:pw@127.0.0.1:8080/", at},
      {"https://evil.test/path@x?mail=a@b#c@d", std::nullopt},  // "@" only outside the authority
      {"https://xn--80ak6aa92e.com/", puny},
      {"https://user@xn--80ak6aa92e.com/", at},  // the first rule wins
      {"http://8.8.8.8/", ip},
      {"HTTP://8.8.8.8:81/x", ip},
      {"https://8.8.8.8/", std::nullopt},
      {"http://192.168.0.1/", std::nullopt},
      {"http://[::1]:8080/", std::nullopt},
      {"ftp://user@host.test/", std::nullopt},
      {"file:///tmp/a@b", std::nullopt},
      {"http:///nohost", std::nullopt},
      {"example.com/@", std::nullopt},
      {"https://example.com/", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(address_warnings(url), want) << url;
}

}  // namespace
}  // namespace lumra::adblock
