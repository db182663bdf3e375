#pragma once

// The bookmarks and history the UI page is given: the bookmarks bar's first
// entries, and the rows of the open panel, a page at a time (a search is
// run here and only its first rows travel). A profile may hold hundreds of
// thousands of bookmarks; the page never gets the whole list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/state/bridge_state.hpp"
#include "storage/records.hpp"

namespace lumra::app::state {

// The bar's items: as many as the widest screen fits of its narrowest item
// (an icon without a title); the overflow menu offers the panel past them.
inline constexpr std::size_t kBarShown = 200;
// Rows of a panel page, and the most rows one view shows: past these the
// search narrows the list.
inline constexpr std::size_t kPageRows = 100;
inline constexpr std::size_t kMaxPageRows = 2000;
// Bookmarks the address bar's suggestions may choose among for one text.
inline constexpr std::size_t kAddressMarks = 20;

struct ListPage {
  std::string query{};
  // Positions in the list: bookmarks in list order, history newest first.
  std::vector<std::size_t> rows{};
  bool more = false;  // further entries match
};

// The search text as compared: trimmed and lower-cased as the page would.
[[nodiscard]] std::string fold_query(std::string_view query);
// Whether "title url", lower-cased, holds the folded query (an empty one
// matches everything).
[[nodiscard]] bool entry_matches(std::string_view folded, std::string_view title, std::string_view url);

// The rows the view asked for; the scan stops at the first match past them.
[[nodiscard]] ListPage bookmark_page(const std::vector<storage::Bookmark>& list, const ListView& view);
[[nodiscard]] ListPage history_page(const std::vector<storage::HistoryEntry>& list, const ListView& view);

// The first bookmarks holding every word of the typed text (as the address
// bar's suggestions match), at most kAddressMarks; none for an empty text.
[[nodiscard]] ListPage address_marks(const std::vector<storage::Bookmark>& list, std::string_view typed);

// Change hashes of what a page shows (its rows' members, the query, "more").
[[nodiscard]] std::uint64_t bookmark_page_hash(const std::vector<storage::Bookmark>& list, const ListPage& page);
[[nodiscard]] std::uint64_t history_page_hash(const std::vector<storage::HistoryEntry>& list, const ListPage& page);

// {"more","query","rows"}: rows of {"title","url"} (history: also "ts").
[[nodiscard]] nlohmann::json bookmark_page_json(const std::vector<storage::Bookmark>& list, const ListPage& page);
[[nodiscard]] nlohmann::json history_page_json(const std::vector<storage::HistoryEntry>& list, const ListPage& page);

// The "listView" command: `list` is "bookmarks", "history" or "passwords"
// (a panel), or "address" (the address bar's text); `rows` 0 asks for the
// first page.
// False for another list name.
bool set_list_view(ListViews& views, std::string_view list, std::string query, std::uint64_t rows);

}  // namespace lumra::app::state
