#pragma once

// Change hashes of the history, bookmark and download lists: SipHash-1-3
// with a zero key over a byte stream of the members the UI page shows
// (texts as UTF-8 plus 0xFF, numbers as 8 little-endian bytes). They live
// in memory only and are compared within one run.

#include <cstdint>
#include <vector>

#include "downloads/dl_entry.hpp"
#include "storage/records.hpp"

namespace lumra::app::state {

// The number of newest history entries the UI page receives and the hash covers.
inline constexpr std::size_t kHistoryShown = 150;

// Newest first over the last 150 entries; no count.
[[nodiscard]] std::uint64_t history_hash(const std::vector<storage::HistoryEntry>& history);
// The count, then url and title of each bookmark the bar is given (the
// first kBarShown): a push never walks the whole list.
[[nodiscard]] std::uint64_t bookmarks_hash(const std::vector<storage::Bookmark>& bookmarks);
// The count, then every member but `tab` of each entry.
[[nodiscard]] std::uint64_t downloads_hash(const std::vector<downloads::DlEntry>& list);

}  // namespace lumra::app::state
