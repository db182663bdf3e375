/*
 * Covers how a request is judged by its host alone. The host is cut from the address and reduced
 * to a bare lower-case name, then compared with the block list, giving a verdict and a reason. The
 * report about a blocked request carries a host reduced in the same way, escaped for JSON.
 */
#include "adblock/request_class.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace lumra::adblock {
namespace {

TEST(RequestHost, TakesTheBareLowerCaseHost) {
  struct Case {
    const char* url;
    const char* host;
  };
  for (const auto& c : std::vector<Case>{
           {"https://Ads.Example.COM/x.js", "ads.example.com"},
           {"  http://user:pw@a.test:8080/p?q#f ", "a.test"},
           {"http://a@b@c.test/", "c.test"},  // the last "@" ends the user part
           {"https://a.test.../", "a.test"},
           {"https://a.test?x=/", "a.test"},
           {"a.test/path", "a.test"},  // no scheme: parsed from the start
           {"https:///path", ""},
           {"", ""},
       }) {
    EXPECT_EQ(request_host(c.url), c.host) << c.url;
  }
}

TEST(ClassifyRequest, BlocksListedHostsAndTheirSubdomainsOnly) {
  // Entries are trimmed and lower-cased and blank ones dropped, so four entries leave two hosts.
  RequestRules rules({" Tracker.test ", "", "   ", "ads.example.com"}, true);
  EXPECT_EQ(rules.size(), 2u);
  struct Case {
    const char* url;
    Verdict verdict;
    const char* reason;
  };
  // A match needs the whole host or a dot before the listed name: a.b.tracker.test is blocked,
  // nottracker.test is not. Listing ads.example.com leaves its parent example.com alone.
  for (const auto& c : std::vector<Case>{
           {"https://tracker.test/p.gif", Verdict::block, "the host is on the block list"},
           {"https://a.b.TRACKER.test./p", Verdict::block, "the host is on the block list"},
           {"http://x@ads.example.com:81/", Verdict::block, "the host is on the block list"},
           {"https://notTracker.test/", Verdict::load, "the host is not on the block list"},
           {"https://example.com/", Verdict::load, "the host is not on the block list"},
           {"https://tracker.test.evil/", Verdict::load, "the host is not on the block list"},
           {"lumra:///", Verdict::load, "the address names no host"},
       }) {
    auto d = classify_request(c.url, rules);
    EXPECT_EQ(d.verdict, c.verdict) << c.url;
    EXPECT_EQ(d.reason, c.reason) << c.url;
  }
}

TEST(ClassifyRequest, ProtectionOffLoadsEverything) {
  RequestRules rules({"tracker.test"}, false);
  auto d = classify_request("https://tracker.test/", rules);
  EXPECT_EQ(d.verdict, Verdict::load);
  EXPECT_EQ(d.reason, "protection is switched off");
  // Default-built rules block nothing, so requests load before any list is set.
  EXPECT_EQ(classify_request("https://tracker.test/", RequestRules()).verdict, Verdict::load);
}

// What the web process tells the view about a refused request: the same
// report the page script sends, its host escaped so the JSON holds whatever
// the address carried.
TEST(BlockedRequestReport, IsThePageReportOfTheRequestsHost) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://Ads.Tracker.TEST:8443/x.png?y", R"({"tw":"blocked","host":"ads.tracker.test"})"},
      {"http://a\"b/", R"({"tw":"blocked","host":"a\"b"})"},
      {"http://a\\b\x01/", R"({"tw":"blocked","host":"a\\b\u0001"})"},
      {"", R"({"tw":"blocked","host":""})"},
  };
  for (const auto& [url, report] : cases) EXPECT_EQ(blocked_request_report(url), report) << url;
}

}  // namespace
}  // namespace lumra::adblock
