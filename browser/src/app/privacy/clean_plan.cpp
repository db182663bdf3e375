#include "app/privacy/clean_plan.hpp"

#include "base/url.hpp"

namespace lumra::app::privacy {

std::string chosen_list(const CleanChoice& choice) {
  std::string out;
  const auto add = [&](bool on, std::string_view word) {
    if (!on) return;
    if (!out.empty()) out += ", ";
    out += word;
  };
  add(choice.history, "история");
  add(choice.cache, "кэш");
  add(choice.cookies, "cookies");
  return out;
}

bool auto_clean_due(bool auto_clean, std::uint32_t days, std::uint64_t last_clean, std::uint64_t now,
                    const CleanChoice& choice) {
  if (!auto_clean || days == 0 || !choice.any()) return false;
  if (last_clean == 0) return true;
  const std::uint64_t passed = now > last_clean ? now - last_clean : 0;
  return passed >= std::uint64_t{days} * kDaySeconds;
}

std::size_t drop_history_of_host(std::vector<storage::HistoryEntry>& history, std::string_view host) {
  return std::erase_if(history, [&](const storage::HistoryEntry& e) { return base::host_of_url(e.url) == host; });
}

}  // namespace lumra::app::privacy
