/*
 * Checks the decision taken for each request address: load, block, or swallow for userscript
 * files. A small filter with untidy entries feeds a table of addresses that covers host matching,
 * normalisation and path rules. Separate cases switch protection off, look at the host and path
 * split on its own, and try the host set with thousands of entries.
 */
#include "adblock/filter/request_filter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumra::adblock {
namespace {

struct Case {
  const char* url;
  Verdict verdict;
};

// Six host entries become three: the two blanks go, and both spellings of tracker.test fold
// together. Of the six path rules, the one with a blank host is dropped, while the one with an
// empty path stays and covers its whole host.
RequestFilter sample_filter() {
  std::vector<std::string> hosts = {" Tracker.TEST ", "", "  ", "ads.example.com", "127.0.0.9", "tracker.test"};
  std::vector<PathRule> paths = {{"youtube.com", "/pagead/"},   {"youtube.com", "/api/stats/ads"},
                                 {"  YouTube-NoCookie.com ", "/ptracking"}, {"video.test", "/Ads"},
                                 {"whole.test", ""},             {" ", "/anything"}};
  return RequestFilter(hosts, paths);
}

TEST(ClassifyRequest, DecisionTable) {
  RequestFilter filter = sample_filter();
  EXPECT_EQ(filter.hosts().size(), 3u);  // blanks dropped, the repeat folded
  EXPECT_EQ(filter.path_rules().size(), 5u);
  const std::vector<Case> cases = {
      // Hosts, sub-domains and near misses.
      {"https://tracker.test/x.js", Verdict::block},
      {"https://a.b.tracker.test/x.js", Verdict::block},
      {"https://nottracker.test/", Verdict::load},
      {"https://tracker.test.evil/", Verdict::load},
      {"https://example.com/", Verdict::load},
      {"https://ads.example.com/", Verdict::block},
      {"https://x.ads.example.com/", Verdict::block},
      // Normalisation: case, blanks, user information, ports, trailing dots.
      {"HTTPS://TRACKER.Test/X", Verdict::block},
      {" \t\u00a0https://tracker.test/\u3000", Verdict::block},
      {"https://user:pw@tracker.test:8443/", Verdict::block},
      {"https://a@b@tracker.test/", Verdict::block},
      {"https://tracker.test@good.test/", Verdict::load},
      {"https://tracker.test.../", Verdict::block},
      {"https://tracker.test:443", Verdict::block},
      {"https://tracker.test?q=1", Verdict::block},
      {"https://tracker.test#f", Verdict::block},
      {"http://127.0.0.9:8080/pixel.gif", Verdict::block},
      {"tracker.test/no-scheme", Verdict::block},
      // No host at all.
      {"", Verdict::load},
      {"https:///path", Verdict::load},
      {"https://user@/", Verdict::load},
      {"https://.../", Verdict::load},
      {"about:blank", Verdict::load},
      // The video site's paths: host boundary, path substring, case, query.
      {"https://www.youtube.com/pagead/conversion", Verdict::block},
      {"https://youtube.com/api/stats/ads?x=1", Verdict::block},
      {"https://YOUTUBE.COM/PAGEAD/x", Verdict::block},
      {"https://youtube.com/watch?v=1&u=/pagead/", Verdict::load},
      {"https://youtube.com/watch#/pagead/", Verdict::load},
      {"https://notyoutube.com/pagead/", Verdict::load},
      {"https://www.youtube-nocookie.com/ptracking", Verdict::block},
      {"https://video.test/Ads", Verdict::load},  // an upper-case rule path never matches
      {"https://whole.test/", Verdict::block},     // an empty rule path takes the whole host
      {"https://whole.test", Verdict::block},
      {"https://other.test/anything", Verdict::load},
      // Userscript files are swallowed whatever else holds.
      {"https://good.test/a.user.js", Verdict::swallow},
      {"https://tracker.test/a.USER.JS?x#y", Verdict::swallow},
      {"http://good.test/dir/a.user.js#frag", Verdict::swallow},
      {"HTTPS://good.test/a.user.js", Verdict::load},  // the scheme must be lower case
      {"https://good.test/a.user.js/more", Verdict::load},
      {"https://good.test/?file=a.user.js", Verdict::load},
      {"file:///home/a.user.js", Verdict::load},
  };
  for (const auto& c : cases) {
    Decision d = classify_request(c.url, filter, true);
    EXPECT_EQ(d.verdict, c.verdict) << c.url << " (" << d.reason << ")";
    // Even a plain load must carry a reason.
    EXPECT_FALSE(d.reason.empty());
  }
}

TEST(ClassifyRequest, ProtectionOffLoadsEverythingButUserscripts) {
  RequestFilter filter = sample_filter();
  EXPECT_EQ(classify_request("https://tracker.test/", filter, false).verdict, Verdict::load);
  EXPECT_EQ(classify_request("https://youtube.com/pagead/", filter, false).verdict, Verdict::load);
  // The userscript check has to come before the protection switch, or turning protection off would
  // let such files load as pages.
  EXPECT_EQ(classify_request("https://tracker.test/x.user.js", filter, false).verdict, Verdict::swallow);
  // A default-built filter has no rules, so protection being on blocks nothing.
  EXPECT_EQ(classify_request("https://tracker.test/", RequestFilter{}, true).verdict, Verdict::load);
}

TEST(RequestTarget, SplitsHostAndPath) {
  struct Split {
    const char* url;
    const char* host;
    const char* path;
  };
  // The path ends at the first ? or #, so "/A/b?Q#F" gives "/a/b". In "ex.com?q/x" the slash
  // belongs to the query, and the path stays empty.
  for (const auto& s : std::vector<Split>{
           {"https://Ex.COM:80/A/b?Q#F", "ex.com", "/a/b"},
           {"https://ex.com?q/x", "ex.com", ""},
           {"https://u:p@ex.com.:1/", "ex.com", "/"},
           {"ex.com/p", "ex.com", "/p"},
           {"https://[::1]:8080/p", "[", "/p"},  // cut at the first colon, as the rule says
       }) {
    RequestTarget t = request_target(s.url);
    EXPECT_EQ(t.host, s.host) << s.url;
    EXPECT_EQ(t.path, s.path) << s.url;
  }
}

TEST(HostSet, ManyEntriesStayExact) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 5000; ++i) hosts.push_back("h" + std::to_string(i) + ".test");
  HostSet set(hosts);
  EXPECT_EQ(set.size(), 5000u);
  // Every 37th host is probed four ways: the exact name, a real sub-domain, the name cut by one
  // letter, and the name with a letter put in front. The last, such as xh37.test, shares the
  // ending but has no dot before it, so it must not match.
  for (int i = 0; i < 5000; i += 37) {
    EXPECT_TRUE(set.covers("h" + std::to_string(i) + ".test"));
    EXPECT_TRUE(set.covers("x.h" + std::to_string(i) + ".test"));
    EXPECT_FALSE(set.covers("h" + std::to_string(i) + ".tes"));
    EXPECT_FALSE(set.covers("xh" + std::to_string(i) + ".test"));
  }
  // Covering runs downwards only: blocking h0.test says nothing about its parent "test".
  EXPECT_FALSE(set.covers("test"));
  EXPECT_FALSE(set.covers(""));
}

}  // namespace
}  // namespace lumra::adblock
