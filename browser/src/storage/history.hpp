#pragma once

// The profile's history in its two copies: the rows of the main database
// (the lasting copy while it is open) and the Store's list, oldest first,
// which the UI shows. Both hold at most 2000 entries.
//
// Every database operation here logs its failure with its own prefix. The
// first failure of an open database switches the run to JSON mode and hands
// back a status text for the caller to show (std::nullopt otherwise).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

using DbStatus = std::optional<std::string>;

// --- rows ------------------------------------------------------------------

// Upserts one row (an existing row of the same key keeps its `url` and takes
// the new title and time), then trims the table to 2000 rows.
[[nodiscard]] DbStatus add_history_row(std::string_view url, std::string_view title, std::uint64_t ts);
[[nodiscard]] DbStatus clear_history_db();
// The table becomes exactly `entries` (newest 2000 by `ts`, first of equal
// keys winning).
[[nodiscard]] DbStatus rewrite_history_db(std::span<const HistoryEntry> entries);

// A row of the history read (url, title, ts); another SQLite type in a
// column is an error naming it.
[[nodiscard]] std::expected<HistoryEntry, std::string> map_history_row(const base::Statement& row);

// The newest 2000 rows, oldest first. The caller holds the lock.
[[nodiscard]] std::expected<std::vector<HistoryEntry>, std::string> read_history_rows(base::Database& db);

// --- visits ----------------------------------------------------------------

struct HistoryChange {
  bool changed = false;  // the Store's list changed and wants saving
  DbStatus status;
};

// Addresses that are never recorded (matched with their exact bytes).
[[nodiscard]] bool is_unrecorded_address(std::string_view url);

// One page visit of a non-private tab, in the list and the table; the Store
// is not saved. A repeated last address only takes a late real title.
[[nodiscard]] HistoryChange record_history_visit_in(Store& store, std::string_view url, std::string_view title,
                                                    std::uint64_t now_unix_seconds);

// record_history_visit_in at the current time, then the Store of the running
// profile saved when it changed. Returns the status text to show, if any.
[[nodiscard]] DbStatus record_history_visit(Store& store, std::string_view url, std::string_view title);

// A tab's page title arrived after its load: the newest entry, when it is the
// tab's address under another title, takes the title in the list and in its
// row. A private tab never renames anything. The Store is not saved.
[[nodiscard]] HistoryChange rename_last_history_entry_in(Store& store, std::string_view tab_url, std::string_view title,
                                                         bool private_tab);

// rename_last_history_entry_in, then the running profile's Store saved when
// it changed.
[[nodiscard]] HistoryChange rename_last_history_entry(Store& store, std::string_view tab_url, std::string_view title,
                                                      bool private_tab);

}  // namespace lumra::storage
