#pragma once

// The profile's bookmarks in their two copies: the rows of the main database
// and the Store's list, in the user's order. Both are matched by the row key
// (the address lower-cased), so what the star shows is what the table holds
// and what survives a restart.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.hpp"
#include "storage/history.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

// --- rows ------------------------------------------------------------------

// Upserts one row: a bookmark already there keeps its address and its place
// (`added`) and takes the new title.
[[nodiscard]] DbStatus add_bookmark_db(std::string_view url, std::string_view title);
// Deletes the row of the address's key.
[[nodiscard]] DbStatus delete_bookmark_db(std::string_view url);
// The table becomes exactly `bookmarks`, in list order.
[[nodiscard]] DbStatus rewrite_bookmarks_db(std::span<const Bookmark> bookmarks);

// A row of the bookmark read (url, title).
[[nodiscard]] std::expected<Bookmark, std::string> map_bookmark_row(const base::Statement& row);

// Every row in list order (added, then url). The caller holds the lock.
[[nodiscard]] std::expected<std::vector<Bookmark>, std::string> read_bookmark_rows(base::Database& db);

// --- the list --------------------------------------------------------------

// Whether the list holds the address under the row key.
[[nodiscard]] bool is_bookmarked(const std::vector<Bookmark>& bookmarks, std::string_view url);

// Pages that are never bookmarked: no address, or the browser's own pages.
[[nodiscard]] bool is_unbookmarkable(std::string_view url);

struct BookmarkToggle {
  bool changed = false;
  bool added = false;  // the page is bookmarked now
  DbStatus status;
};

// The star: removes every list entry of the address's key and its row, or
// appends the page and adds its row. The Store is not saved.
[[nodiscard]] BookmarkToggle toggle_bookmark_in(Store& store, std::string_view url, std::string_view title);

// toggle_bookmark_in for the active tab's page, then the running profile's
// Store saved when it changed. The caller pushes the view model.
[[nodiscard]] BookmarkToggle toggle_bookmark(Store& store, std::string_view url, std::string_view title);

}  // namespace lumra::storage
