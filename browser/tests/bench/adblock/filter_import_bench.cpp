// Importing the real EasyList and EasyPrivacy lists into the rules (one pass
// each, merged into the built-in set), then classifying 100,000 request
// addresses against the host table the import produced. Counters: hosts and
// selectors taken, heap the merge result holds, the process's peak memory,
// and the median and p99 of one decision.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "adblock/filter/request_filter.hpp"
#include "adblock/rules/filter_import.hpp"

namespace {

using namespace lumra::adblock;

// The environment variable wins over the directory built in at compile time. Set but empty it
// still wins, and the lists are then looked up in the working directory.
std::filesystem::path lists_dir() {
  if (const char* dir = std::getenv("LUMRA_FILTER_LISTS")) return dir;
  return LUMRA_FILTER_LISTS_DIR;
}

// present is true only when both files were read; with just one, both strings stay empty.
struct Lists {
  std::string easylist, easyprivacy;
  bool present = false;
};

// Reads the files on the first call and keeps them, so both benchmarks share one copy and file
// reading stays out of the timed loops.
const Lists& lists() {
  static const Lists l = [] {
    Lists out;
    auto a = read_filter_file(lists_dir() / "easylist.txt");
    auto b = read_filter_file(lists_dir() / "easyprivacy.txt");
    if (a && b) out = {std::move(*a), std::move(*b), true};
    return out;
  }();
  return l;
}

// The second merge starts from the rules of the first, so its result holds both lists. Its counts
// cover its own pass, hence the two sums.
FilterMerge import_both() {
  FilterMerge first = merge_filter_list(builtin_rules(), lists().easylist);
  FilterMerge second = merge_filter_list(first.rules, lists().easyprivacy);
  second.hosts_added += first.hosts_added;
  second.selectors_added += first.selectors_added;
  return second;
}

void BM_ImportEasyListAndEasyPrivacy(benchmark::State& state) {
  if (!lists().present) return state.SkipWithError("no filter lists (set LUMRA_FILTER_LISTS)");
  std::size_t hosts = 0, selectors = 0, heap = 0;
  for (auto _ : state) {
    // The lists are already loaded by the check above, so the growth measured here leaves out
    // their text. The first merge is freed when import_both returns, which leaves what m holds.
    const std::size_t before = mallinfo2().uordblks;
    FilterMerge m = import_both();
    heap = mallinfo2().uordblks - before;
    hosts = m.rules.blocked_hosts.size();
    selectors = m.rules.cosmetic.size();
    benchmark::DoNotOptimize(m);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["list_bytes"] = static_cast<double>(lists().easylist.size() + lists().easyprivacy.size());
  state.counters["hosts"] = static_cast<double>(hosts);
  state.counters["selectors"] = static_cast<double>(selectors);
  state.counters["result_heap_bytes"] = static_cast<double>(heap);
  // The peak belongs to the whole process, so anything run earlier counts as well. Linux gives it
  // in KiB.
  state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_ImportEasyListAndEasyPrivacy)->Unit(benchmark::kMillisecond);

void BM_ClassifyAgainstImport(benchmark::State& state) {
  if (!lists().present) return state.SkipWithError("no filter lists (set LUMRA_FILTER_LISTS)");
  const FilterMerge m = import_both();
  // Built once, outside the timed loop: only the decisions are measured.
  RequestFilter filter(m.rules.blocked_hosts, m.rules.youtube_paths);
  // A fixed seed gives the same addresses on every run, so results can be compared.
  std::mt19937_64 rng(20261216);
  std::vector<std::string> urls;
  urls.reserve(100'000);
  const auto& hosts = m.rules.blocked_hosts;
  for (std::size_t i = 0; i < 100'000; ++i) {
    // Values 0 to 19 of 100 pick a listed host under a cdn. sub-domain, so about one address in
    // five should match through its parent domain.
    const std::size_t kind = rng() % 100;
    if (kind < 20) {
      urls.push_back("https://cdn." + hosts[rng() % hosts.size()] + "/px.gif?id=" + std::to_string(rng()));
    } else {
      urls.push_back("https://site" + std::to_string(rng() % 5000) + ".example/articles/" + std::to_string(i) +
                     "/index.html?ref=feed&utm=" + std::to_string(rng() % 1000));
    }
  }
  std::size_t blocked = 0;
  for (auto _ : state) {
    // The comparison adds 1 for a block and 0 otherwise.
    for (const auto& url : urls) blocked += classify_request(url, filter, true).verdict == Verdict::block;
  }
  benchmark::DoNotOptimize(blocked);
  using Clock = std::chrono::steady_clock;
  // A second pass times each call on its own, because the loop above gives only a total. These
  // figures include the cost of reading the clock.
  std::vector<double> ns;
  ns.reserve(urls.size());
  for (const auto& url : urls) {
    auto a = Clock::now();
    auto d = classify_request(url, filter, true);
    auto b = Clock::now();
    benchmark::DoNotOptimize(d);
    ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
  }
  std::sort(ns.begin(), ns.end());
  state.counters["urls"] = static_cast<double>(urls.size());
  // With 100,000 sorted samples the median is at index 50,000 and the p99 at 99,000.
  state.counters["median_ns"] = ns[ns.size() / 2];
  state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
  // blocked grew over all iterations, so it is divided by iterations times addresses.
  state.counters["blocked_share"] = static_cast<double>(blocked) / static_cast<double>(state.iterations() * urls.size());
}
BENCHMARK(BM_ClassifyAgainstImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
