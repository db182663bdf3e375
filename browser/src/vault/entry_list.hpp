#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vault/vault_entry.hpp"

namespace lumra::vault {

// Stores the entry in the list: a new id when it has none, time stamps
// filled; an entry with the same id is replaced in place. Its id.
std::uint64_t upsert_entry(std::vector<VaultEntry>& entries, VaultEntry entry);

// Sets last_used of the entry with that id to now; nothing when absent.
void touch_last_used(std::vector<VaultEntry>& entries, std::uint64_t id);

// The entries serving a page origin, in list order.
[[nodiscard]] std::vector<std::reference_wrapper<const VaultEntry>> filter_entries_by_origin(
    const std::vector<VaultEntry>& entries, std::string_view page_origin, bool subdomains);

}  // namespace lumra::vault
