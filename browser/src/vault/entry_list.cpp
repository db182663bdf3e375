/*
 * Adds, replaces, stamps and filters logins in the vault's in-memory list. An entry is known by
 * its id alone, and every lookup walks the list.
 */
#include "vault/entry_list.hpp"

#include <algorithm>

#include "base/time.hpp"
#include "vault/origin.hpp"

namespace lumra::vault {

std::uint64_t upsert_entry(std::vector<VaultEntry>& entries, VaultEntry entry) {
  const std::uint64_t now = base::unix_seconds();
  // Id 0 marks a new entry. With ids 3 and 7 stored it gets 8, and in an empty list 1.
  if (entry.id == 0) {
    std::uint64_t largest = 0;
    for (const auto& e : entries) largest = std::max(largest, e.id);
    entry.id = largest + 1;
  }
  const auto stored = std::find_if(entries.begin(), entries.end(), [&](const VaultEntry& e) { return e.id == entry.id; });
  if (stored != entries.end()) {
    // Zero means the caller left the time unset, so the stored value is carried over; this must
    // happen before the move overwrites it.
    if (entry.created == 0) entry.created = stored->created;
    if (entry.last_used == 0) entry.last_used = stored->last_used;
    entry.updated = now;
    *stored = std::move(entry);
    return stored->id;
  }
  if (entry.created == 0) entry.created = now;
  entry.updated = now;
  entries.push_back(std::move(entry));
  return entries.back().id;
}

void touch_last_used(std::vector<VaultEntry>& entries, std::uint64_t id) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const VaultEntry& e) { return e.id == id; });
  if (found != entries.end()) found->last_used = base::unix_seconds();
}

// The references point into the given list, so adding or removing entries there can leave them
// dangling.
std::vector<std::reference_wrapper<const VaultEntry>> filter_entries_by_origin(const std::vector<VaultEntry>& entries,
                                                                               std::string_view page_origin,
                                                                               bool subdomains) {
  std::vector<std::reference_wrapper<const VaultEntry>> out;
  for (const auto& e : entries) {
    if (origin_matches(e.origin, page_origin, subdomains)) out.emplace_back(e);
  }
  return out;
}

}  // namespace lumra::vault
