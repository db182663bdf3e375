#pragma once

// The decisions of clearing browsing data, apart from the engine and the App.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace lumra::app::privacy
