// The ad-blocking rules file: whatever reads as rules is written back to a
// text that reads as the same rules, with a fingerprint that verifies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adblock/rules/rules.hpp"
#include "fuzz/fuzz_corpus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rules = adblock::parse_rules(text);
  if (!rules) return 0;
  const auto again = adblock::parse_rules(adblock::rules_file_text(*rules));
  fuzz::check(again.has_value() && *again == *rules, "rules read back as written");
  rules->sha256 = adblock::rules_hash(*rules);
  fuzz::check(adblock::verify_rules_hash(*rules), "a fresh fingerprint verifies");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {lumra::adblock::rules_file_text(lumra::adblock::builtin_rules()), "{}"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "0", "-1", "\"version\"", "\"updated\"",
                     "\"ad_fields\"", "\"ad_renderers\"", "\"cosmetic\"", "\"blocked_hosts\"", "\"youtube_paths\"",
                     "\"sha256\"", "\"path\"", "\\u0000", "\xFF"}};
}
