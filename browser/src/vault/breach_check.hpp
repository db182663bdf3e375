#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::vault {

// The range service of known leaked passwords; only the first five hex
// digits of a password's SHA-1 are ever sent to it.
inline constexpr std::string_view kBreachServiceBase = "https://api.pwnedpasswords.com";

struct BreachPair {
  std::uint64_t id = 0;
  std::string password;
};

struct BreachRecord {
  std::uint64_t id = 0;
  std::uint64_t count = 0;  // times the password was seen in known leaks
  friend bool operator==(const BreachRecord&, const BreachRecord&) = default;
};

struct BreachRun {
  std::vector<BreachRecord> records;  // in the order of the pairs
  std::size_t answered = 0;           // passwords the service answered for
  std::size_t total = 0;
  // Empty when every password was checked; else why some were not (with
  // answered == 0 the whole check failed).
  std::string error;
};

// Checks each password in turn (one request per pair, four failures in a
// row end the run). Each password copy is wiped once hashed. Blocking: run
// it on a worker thread.
[[nodiscard]] BreachRun run_breach_check(std::vector<BreachPair> pairs, std::string_view service_base);

// The answer line for a suffix: the count after "SUFFIX:" (case ignored),
// none when the body does not list it or the count is not a number.
[[nodiscard]] std::optional<std::uint64_t> breach_count_in(std::string_view body, std::string_view suffix);

}  // namespace lumra::vault
