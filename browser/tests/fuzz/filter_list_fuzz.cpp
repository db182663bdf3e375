// A filter list merged into the rules: never more hosts or selectors added
// than the caps, every added one accepted on its own, the sets kept sorted
// without repeats, and the merged rules still written and read back alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adblock/rules/filter_import.hpp"
#include "adblock/rules/rules.hpp"
#include "fuzz/fuzz_corpus.hpp"

namespace {

// Equal neighbours are enough to look for because the list is known to be sorted by then: {a, a,
// b} passes the first test and fails the second.
bool sorted_unique(const std::vector<std::string>& list) {
  return std::ranges::is_sorted(list) && std::ranges::adjacent_find(list) == list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Built once and shared by all runs. It is const, so no input can change what the next one is
  // merged into.
  static const adblock::Rules base = adblock::builtin_rules();
  const auto merged = adblock::merge_filter_list(base, text);
  fuzz::check(merged.hosts_added <= adblock::kMergedHostsCap, "added hosts keep their cap");
  fuzz::check(merged.selectors_added <= adblock::kMergedSelectorsCap, "added selectors keep their cap");
  fuzz::check(sorted_unique(merged.rules.blocked_hosts) && sorted_unique(merged.rules.cosmetic),
              "the merged sets are sorted without repeats");
  for (const auto& host : merged.rules.blocked_hosts) {
    // Hosts that were in the base are skipped, as only the added ones must pass the line reader.
    // The binary search relies on the base hosts being sorted.
    if (std::ranges::binary_search(base.blocked_hosts, host)) continue;
    // The host is put back into the form of a list line, so ads.example.com becomes
    // ||ads.example.com^ and has to come out unchanged.
    fuzz::check(adblock::filter_line_host("||" + host + "^") == host, "an added host is accepted on its own");
  }
  for (const auto& selector : merged.rules.cosmetic) {
    // A linear search, which asks no order of the base selectors.
    if (std::ranges::find(base.cosmetic, selector) != base.cosmetic.end()) continue;
    fuzz::check(adblock::acceptable_selector(selector), "an added selector is accepted on its own");
  }
  // Done on the merged rules, so a host or selector taken from the list that the rules file could
  // not carry shows up here.
  const auto again = adblock::parse_rules(adblock::rules_file_text(merged.rules));
  fuzz::check(again.has_value() && *again == merged.rules, "merged rules read back as written");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // One seed holds many kinds of line at once: header, comment, host rules with and without
  // options, general and per-site selectors, an exception and path rules.
  return {.seeds = {"[Adblock Plus 2.0]\n! comment\n||ads.example.com^\n||tracker.test^$third-party\n##.banner\n"
                    "example.com##.local\n@@||ok.test^\n/ads/*\n||x.test/path^\n"},
          .tokens = {"||", "^", "##", "#@#", "@@", "$third-party", "$", "!", "[Adblock Plus 2.0]", "\n", "\r\n", "*",
                     "/", ".", "-", "xn--", "a.test", "EXAMPLE.COM", ".banner", "#id", "div[class^=\"ad\"]",
                     ":has(", "{", "}", "<", "\\", "\xFF", "\xC3\xA9", " "}};
}
