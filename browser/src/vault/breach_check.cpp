/*
 * Looks up passwords in a range service by hash prefix and gathers the leak counts found. For each
 * pair the run hashes the password, wipes it, asks for the prefix's range and searches the answer
 * locally for the remaining digits. Requests go one after another, and a row of failures ends the
 * run early. The error text is built at the end from how many passwords were answered.
 */
#include "vault/breach_check.hpp"

#include <charconv>
#include <chrono>

#include "base/crypto_hash.hpp"
#include "base/crypto_secret.hpp"
#include "base/http_client.hpp"
#include "base/text.hpp"

namespace lumra::vault {
namespace {

constexpr std::string_view kUserAgent = "LUMRA/1.2 password-check";
constexpr int kFailuresInARow = 4;

// High half of each byte first, so 0xAF gives "AF" and the 20-byte digest gives 40 digits.
std::string upper_hex(const base::Sha1Digest& digest) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const auto b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string host_of(std::string_view base) {
  if (const auto scheme = base.find("://"); scheme != std::string_view::npos) base.remove_prefix(scheme + 3);
  return std::string(base.substr(0, base.find('/')));
}

}  // namespace

std::optional<std::uint64_t> breach_count_in(std::string_view body, std::string_view suffix) {
  while (!body.empty()) {
    const auto eol = body.find('\n');
    std::string_view line = body.substr(0, eol);
    body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A SHA-1 has 40 hex digits and 5 went into the request, so a valid line has its colon at
    // index 35. Requiring that also makes the substr(36) below valid.
    const auto colon = line.find(':');
    if (colon != 35 || !equal_ignoring_case(line.substr(0, 35), suffix)) continue;
    std::string_view count = base::trim(line.substr(36));
    if (count.starts_with('+')) count.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), value);
    // The number must fill the rest of the line: "12" is read, while "12a", an empty count or one
    // too large for 64 bits gives none. The first line with the suffix decides; later ones are not
    // tried.
    if (count.empty() || ec != std::errc() || end != count.data() + count.size()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

BreachRun run_breach_check(std::vector<BreachPair> pairs, std::string_view service_base) {
  BreachRun run;
  run.total = pairs.size();
  int failures = 0;
  for (auto& pair : pairs) {
    const std::string hex = upper_hex(base::sha1(pair.password));
    base::secure_zero(pair.password.data(), pair.password.size());
    const std::string_view prefix = std::string_view(hex).substr(0, 5);
    const std::string_view suffix = std::string_view(hex).substr(5);

    base::HttpRequest request;
    request.url = std::string(service_base) + "/range/" + std::string(prefix);
    request.user_agent = std::string(kUserAgent);
    request.timeout = std::chrono::seconds(10);  // 4 s to connect and 6 s to read
    auto answer = base::http_fetch(request);
    if (!answer || answer->status >= 400) {
      // Only consecutive failures count: three failures, an answer and three more failures do not
      // stop the run, because an answer resets the counter.
      if (++failures == kFailuresInARow) break;
      continue;
    }
    failures = 0;
    // Counted before the search, since a password missing from the answer was still checked; it
    // just adds no record.
    ++run.answered;
    if (const auto count = breach_count_in(answer->body, suffix)) run.records.push_back({pair.id, *count});
  }
  // An early break leaves later pairs unhashed with their passwords intact, so all are wiped here;
  // doing it twice is harmless.
  for (auto& pair : pairs) base::secure_zero(pair.password.data(), pair.password.size());
  if (run.answered < run.total) {
    const std::string host = host_of(service_base);
    run.error = run.answered == 0 ? "Не удалось связаться с " + host + ". Проверь сеть."
                                  : "Проверено " + std::to_string(run.answered) + " из " + std::to_string(run.total) +
                                        " паролей: " + host + " ответил не на все запросы. Проверь сеть.";
  }
  return run;
}

}  // namespace lumra::vault
