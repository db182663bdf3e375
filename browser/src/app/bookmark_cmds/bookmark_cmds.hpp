#pragma once

// The bookmark commands of the UI page. The list entries are matched by
// their exact address; the database rows by the address's row key. A
// database failure shows its text as the status.

#include <optional>
#include <string>
#include <string_view>

#include "app/bookmark_cmds/bookmark_host.hpp"

namespace lumra::app::bookmark_cmds {

// "bookmark", the star: the active page added, or removed when it is
// bookmarked; nothing without an active tab or on the browser's own pages.
// Saves and pushes only when something changed.
void toggle_active_bookmark(BookmarkHost& host);

// "delBookmark": every entry of `url` removed, its row deleted, saved; a
// missing `url` only pushes.
void delete_bookmark(BookmarkHost& host, const std::optional<std::string>& url);

// "editBookmark": the first entry of `url` takes `new_url` and `title`
// when both addresses are non-empty; the row replaced and the store saved.
void edit_bookmark(BookmarkHost& host, std::string_view url, std::string_view new_url, std::string_view title);

// "reorderBookmark": the entry of `from` lands directly before the entry of
// `to`; the table rewritten in the new order and the store saved.
void reorder_bookmark(BookmarkHost& host, std::string_view from, std::string_view to);

}  // namespace lumra::app::bookmark_cmds
