// Request classification against a large host list: 100,000 request
// addresses decided against 50,000 hosts taken from real filter lists.
// Counters: median and p99 of one decision (clock cost subtracted) and the
// memory the compiled rules take.
#include <malloc.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "adblock/filter/request_filter.hpp"

namespace {

using lumra::adblock::PathRule;
using lumra::adblock::RequestFilter;

// The host list is cut or filled up to exactly this size, so the table is equally large with or
// without the real lists.
constexpr std::size_t kHosts = 50'000;
constexpr std::size_t kUrls = 100'000;

std::filesystem::path lists_dir() {
  if (const char* dir = std::getenv("LUMRA_FILTER_LISTS")) return dir;
  return LUMRA_FILTER_LISTS_DIR;
}

// The plain "||host^" rules of the lists, in file order, without repeats.
std::vector<std::string> list_hosts() {
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
    std::ifstream in(lists_dir() / name);
    // A missing file gives no lines and is passed over. The cap counts hosts from both files
    // together, so the second adds only what the first left open.
    for (std::string line; std::getline(in, line) && hosts.size() < kHosts;) {
      // Lists with CRLF line ends would otherwise fail the test for a closing ^.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.starts_with("||") || !line.ends_with("^")) continue;
      // Drops the two bars and the caret: "||ads.example^" has 14 characters, so 11 are taken from
      // index 2. The shortest line to get here is "||^", which gives an empty host.
      std::string host = line.substr(2, line.size() - 3);
      // Anything with a wildcard, a path or an upper-case letter is skipped, which leaves plain
      // host names.
      if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) continue;
      if (seen.insert(host).second) hosts.push_back(host);
    }
  }
  // Made-up hosts fill up when the lists are not there.
  for (std::size_t i = 0; hosts.size() < kHosts; ++i) hosts.push_back("ads" + std::to_string(i) + ".example");
  return hosts;
}

// Each rule ties a path to one host, so the same path is listed again for the second domain.
std::vector<PathRule> video_paths() {
  std::vector<PathRule> out;
  for (const char* p : {"/api/stats/ads", "/api/stats/ad", "/pagead/", "/ptracking", "/get_midroll_info",
                        "/youtubei/v1/ads", "/youtubei/v1/player/ad"})
    out.push_back({"youtube.com", p});
  out.push_back({"youtube-nocookie.com", "/pagead/"});
  out.push_back({"youtube-nocookie.com", "/ptracking"});
  return out;
}

// One in five addresses goes to a listed host (often a sub-domain), a few
// to the video site, the rest to ordinary sites with long paths and queries.
std::vector<std::string> request_urls(const std::vector<std::string>& hosts) {
  // The fixed seed makes the addresses the same on every run for the same host list.
  std::mt19937_64 rng(20261216);
  std::vector<std::string> urls;
  urls.reserve(kUrls);
  for (std::size_t i = 0; i < kUrls; ++i) {
    // Out of 100: 0 to 9 a cdn. sub-domain of a listed host, 10 to 19 the host itself, 20 and 21
    // an ad path on the video site, 22 to 24 a watch page, and the rest ordinary sites.
    std::size_t kind = rng() % 100;
    std::string n = std::to_string(rng() % 100000);
    if (kind < 20) {
      const std::string& host = hosts[rng() % hosts.size()];
      urls.push_back("https://" + std::string(kind < 10 ? "cdn." : "") + host + "/tag/" + n + ".js?cb=" + n);
    } else if (kind < 25) {
      urls.push_back("https://www.youtube.com/" + std::string(kind < 22 ? "pagead/id?x=" : "watch?v=") + n);
    } else {
      urls.push_back("https://static" + std::to_string(rng() % 50) + ".site" + n + ".example.org:443/assets/v2/" +
                     n + "/bundle.min.js?v=" + n + "#main");
    }
  }
  return urls;
}

// hosts must stay declared before urls: members are initialised in that order, and urls is made
// from hosts.
struct Fixture {
  std::vector<std::string> hosts = list_hosts();
  std::vector<std::string> urls = request_urls(hosts);
};

// Built on first use and shared by both benchmarks, so its cost stays out of the timed loops.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_ClassifyRequests(benchmark::State& state) {
  const Fixture& f = fixture();
  // Taken after the fixture exists, so the difference covers the filter alone. The filter itself
  // is on the heap and is counted too.
  std::size_t before = mallinfo2().uordblks;
  auto filter = std::make_unique<RequestFilter>(f.hosts, video_paths());
  std::size_t heap = mallinfo2().uordblks - before;

  std::size_t blocked = 0;
  for (auto _ : state) {
    for (const auto& url : f.urls) {
      auto d = lumra::adblock::classify_request(url, *filter, true);
      blocked += d.verdict == lumra::adblock::Verdict::block;
    }
  }
  benchmark::DoNotOptimize(blocked);

  // One decision at a time, for the distribution.
  using Clock = std::chrono::steady_clock;
  std::vector<double> ns;
  ns.reserve(f.urls.size());
  // The smallest gap between two clock reads in a row, out of 1000 tries, is taken as the cost of
  // timing. The start value of one second only has to be larger than any real gap.
  double overhead = 1e9;
  for (int i = 0; i < 1000; ++i) {
    auto a = Clock::now(), b = Clock::now();
    overhead = std::min(overhead, std::chrono::duration<double, std::nano>(b - a).count());
  }
  for (const auto& url : f.urls) {
    auto a = Clock::now();
    auto d = lumra::adblock::classify_request(url, *filter, true);
    auto b = Clock::now();
    benchmark::DoNotOptimize(d);
    // A call can measure shorter than the overhead: 15 ns against 20 ns counts as 0, not -5.
    ns.push_back(std::max(0.0, std::chrono::duration<double, std::nano>(b - a).count() - overhead));
  }
  std::sort(ns.begin(), ns.end());
  state.counters["median_ns"] = ns[ns.size() / 2];
  state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
  // The flags turn addresses per iteration into time per address: an iteration of 10 ms over
  // 100,000 addresses comes to 100 ns. This is taken from the main loop, not from the single
  // timings.
  state.counters["mean_ns"] = benchmark::Counter(static_cast<double>(f.urls.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["hosts"] = static_cast<double>(filter->hosts().size());
  state.counters["blocked_share"] = static_cast<double>(blocked) / static_cast<double>(state.iterations() * f.urls.size());
  // The filter's own figure, set beside the growth of the heap that malloc reports in the next
  // counter.
  state.counters["rules_bytes"] = static_cast<double>(filter->memory_bytes());
  state.counters["rules_heap_bytes"] = static_cast<double>(heap);
}
BENCHMARK(BM_ClassifyRequests)->Unit(benchmark::kMillisecond);

// Measures building from the ready host list. The path rules are made and the filter is destroyed
// inside the loop, so both are part of the time.
void BM_BuildFilter(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    RequestFilter filter(f.hosts, video_paths());
    benchmark::DoNotOptimize(filter);
  }
}
BENCHMARK(BM_BuildFilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
