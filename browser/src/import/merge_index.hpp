#pragma once

// What the merges of outside lists share: a hash set of visits, so a merge
// is one pass over each list, and the title cap of entries that come from a
// file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/text.hpp"
#include "import/profile_reader.hpp"

namespace lumra::import {

// A history entry's identity in a merge: its address and its time. The
// views look into lists that must not grow while the set is in use.
using Visit = std::pair<std::string_view, std::uint64_t>;

struct VisitHash {
  std::size_t operator()(const Visit& v) const noexcept {
    return std::hash<std::string_view>{}(v.first) ^ (std::hash<std::uint64_t>{}(v.second) * 0x9e3779b97f4a7c15ull);
  }
};

using VisitSet = std::unordered_set<Visit, VisitHash>;

// A title as long as a page's title may be kept (a file may hold any).
template <class Entry>
void cap_entry_title(Entry& entry) {
  const std::string_view kept = base::utf8_prefix(entry.title, kMaxTitleChars);
  if (kept.size() < entry.title.size()) entry.title.resize(kept.size());
}

}  // namespace lumra::import
