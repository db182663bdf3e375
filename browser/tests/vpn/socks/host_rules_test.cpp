/*
 * Pins down the text rules for host names: which ones count as this machine, how brackets are
 * removed, and how raw domain bytes become valid UTF-8. The functions are called directly, without
 * a bridge or sockets.
 */
#include "vpn/socks/host_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra::vpn::socks {
namespace {

// "localhost" must be the whole name or its last label, so "app.localhost" matches and
// "xlocalhost" does not. All of 127.x.x.x and the unspecified addresses count, but an IPv4-mapped
// loopback address does not.
TEST(HostRules, LocalHostsAreThisMachineOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"localhost", true},       {"LOCALHOST", true},      {"app.localhost", true},
      {" localhost ", true},     {"[::1]", true},          {"::1", true},
      {"::", true},              {"127.8.9.10", true},     {"127.0.0.1", true},
      {"0.0.0.0", true},         {"localhost.example", false}, {"xlocalhost", false},
      {"128.0.0.1", false},      {"::ffff:127.0.0.1", false},   {"", false},
      {"[]", false},             {"example.com", false},   {"10.0.0.1", false},
  };
  for (const auto& [host, local] : cases) EXPECT_EQ(is_local_host(host), local) << host;
}

TEST(HostRules, StripsWhiteSpaceThenEveryBracket) {
  EXPECT_EQ(strip_host_brackets("  [::1] "), "::1");
  EXPECT_EQ(strip_host_brackets("[[fe80::1]]"), "fe80::1");
  EXPECT_EQ(strip_host_brackets("[]"), "");
  EXPECT_EQ(strip_host_brackets("example.com"), "example.com");
}

TEST(HostRules, DomainBytesAreUtf8WithInvalidSequencesReplaced) {
  const auto text = [](std::vector<std::uint8_t> bytes) { return domain_text(bytes); };
  EXPECT_EQ(text({'a', 'b'}), "ab");
  EXPECT_EQ(text({0xD0, 0xBF}), "\xD0\xBF");                       // a valid two-byte letter
  EXPECT_EQ(text({'a', 0xFF, 'b'}), "a\xEF\xBF\xBD" "b");           // invalid lead byte
  EXPECT_EQ(text({0xE2, 0x82, 'x'}), "\xEF\xBF\xBD" "x");          // truncated sequence: one U+FFFD
  // A0 may not follow ED, so no valid prefix exists and each of the three bytes is replaced on its
  // own. E2 82 above is a valid prefix and collapses into one replacement.
  EXPECT_EQ(text({0xED, 0xA0, 0x80}), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(text({0xF0, 0x9F, 0x98}), "\xEF\xBF\xBD");             // cut at the end
}

}  // namespace
}  // namespace lumra::vpn::socks
