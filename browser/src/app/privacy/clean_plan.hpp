#pragma once

// The decisions of clearing browsing data, apart from the engine and the App.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web_view_host.hpp"
#include "storage/records.hpp"

namespace lumra::app::privacy {

// The kinds a clean takes, from the settings.
struct CleanChoice {
  bool history = false;
  bool cache = false;
  bool cookies = false;
  [[nodiscard]] bool any() const { return history || cache || cookies; }
};

// What was chosen, in the user's words: "история, кэш, cookies".
[[nodiscard]] std::string chosen_list(const CleanChoice& choice);

inline constexpr std::uint64_t kDaySeconds = 86'400;

// The automatic clean at start: switched on, a period of at least a day,
// something chosen, and never cleaned or `days` whole days passed since the
// last clean (a clock behind it counts as no time passed).
[[nodiscard]] bool auto_clean_due(bool auto_clean, std::uint32_t days, std::uint64_t last_clean, std::uint64_t now,
                                  const CleanChoice& choice);

// Removes the entries whose address has exactly `host` (subdomains stay);
// the number removed.
std::size_t drop_history_of_host(std::vector<storage::HistoryEntry>& history, std::string_view host);

// A site of the usage scan: the origin counts it once, the host is shown.
struct UsageSite {
  std::string origin{};
  std::string host{};
  friend bool operator==(const UsageSite&, const UsageSite&) = default;
};
inline constexpr std::size_t kUsageSitesMax = 20;

// The active tab's address first, then the history from the newest entry;
// only addresses with an origin and a host, each origin once, at most 20.
[[nodiscard]] std::vector<UsageSite> collect_usage_sites(std::string_view active_url,
                                                         const std::vector<storage::HistoryEntry>& history);

// The engine files data by registrable domain: a record belongs to a host
// that is its domain or lies under it.
[[nodiscard]] bool record_belongs_to(std::string_view domain, std::string_view host);

// What each site keeps, in the order of `sites`: the record of its domain,
// given to the first site under it only (a second site under the same
// domain would show the same data again), else nothing.
struct SiteShare {
  std::string host{};
  std::uint64_t bytes = 0;
  std::uint8_t kinds = 0;
  friend bool operator==(const SiteShare&, const SiteShare&) = default;
};
[[nodiscard]] std::vector<SiteShare> usage_of_sites(const std::vector<UsageSite>& sites,
                                                    const std::vector<platform::SiteDataRecord>& records);

}  // namespace lumra::app::privacy
