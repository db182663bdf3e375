/*
 * Holds the rules for clearing data as functions over plain values: what was chosen, when the
 * automatic clean is due, which history entries go, and how engine records are divided among
 * sites. For a usage scan, collect_usage_sites picks the sites first, and the same list then goes
 * to usage_of_sites with the engine's records. The history list passed to drop_history_of_host is
 * the one argument changed in place.
 */
#include "app/privacy/clean_plan.hpp"

#include <set>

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
  // The product is computed in 64 bits. With days = 7 the clean is due from 604,800 seconds on,
  // that second included.
  return passed >= std::uint64_t{days} * kDaySeconds;
}

std::size_t drop_history_of_host(std::vector<storage::HistoryEntry>& history, std::string_view host) {
  return std::erase_if(history, [&](const storage::HistoryEntry& e) { return base::host_of_url(e.url) == host; });
}

std::vector<UsageSite> collect_usage_sites(std::string_view active_url,
                                           const std::vector<storage::HistoryEntry>& history) {
  std::vector<UsageSite> sites;
  const auto take = [&](std::string_view url) {
    if (sites.size() >= kUsageSitesMax) return;
    auto origin = base::url_origin(url);
    auto host = base::host_of_url(url);
    if (!origin || !host || host->empty()) return;
    for (const auto& s : sites)
      if (s.origin == *origin) return;
    sites.push_back({std::move(*origin), std::move(*host)});
  };
  take(active_url);
  // Rejected and repeated addresses take no slot, so the walk goes on until the limit is reached
  // or the history ends.
  for (auto it = history.rbegin(); it != history.rend() && sites.size() < kUsageSitesMax; ++it) take(it->url);
  return sites;
}

bool record_belongs_to(std::string_view domain, std::string_view host) {
  if (domain.empty()) return false;
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

std::vector<SiteShare> usage_of_sites(const std::vector<UsageSite>& sites,
                                      const std::vector<platform::SiteDataRecord>& records) {
  std::vector<SiteShare> out;
  std::set<std::size_t> given;
  for (const auto& site : sites) {
    SiteShare share{.host = site.host};
    // The longest matching domain is the site's own record.
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!record_belongs_to(records[i].domain, site.host)) continue;
      if (!best || records[i].domain.size() > records[*best].domain.size()) best = i;
    }
    // insert reports false for a record already handed out. With one record "example.com" of 500
    // bytes, "a.example.com" gets 500 and a later "b.example.com" keeps 0.
    if (best && given.insert(*best).second) {
      share.bytes = records[*best].cache_bytes;
      share.kinds = records[*best].kinds;
    }
    out.push_back(std::move(share));
  }
  return out;
}

}  // namespace lumra::app::privacy
