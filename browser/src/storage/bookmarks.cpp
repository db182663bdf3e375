/*
 * Keeps the bookmark rows and the Store's list in step by matching both through url_key. Each row
 * write hands a lambda to run_main_db_logged with its own message prefix and returns the status
 * that gives, while the read works on a database handle the caller passes in. A toggle changes the
 * list and one row together, and the outer variant then saves the Store. A failed row write is
 * reported in the status but does not hold back the change to the list.
 */
#include "storage/bookmarks.hpp"

#include <algorithm>

#include "base/time.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"

namespace lumra::storage {

namespace {

std::string column_error(std::string_view column) {
  return "bookmarks column " + std::string(column) + ": unexpected SQLite type";
}

}  // namespace

DbStatus add_bookmark_db(std::string_view url, std::string_view title) {
  return run_main_db_logged("закладка не записана: ", [&](base::Database& db) -> std::expected<void, std::string> {
    auto upsert = db.execute(
        "INSERT INTO bookmarks(url_key, url, title, added) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(url_key) DO UPDATE SET title = excluded.title",
        url_key(url), url, title, base::unix_seconds());
    if (!upsert) return std::unexpected(std::move(upsert.error()));
    return {};
  });
}

DbStatus delete_bookmark_db(std::string_view url) {
  return run_main_db_logged("закладка не удалена: ", [&](base::Database& db) -> std::expected<void, std::string> {
    auto deleted = db.execute("DELETE FROM bookmarks WHERE url_key = ?1", url_key(url));
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return {};
  });
}

DbStatus rewrite_bookmarks_db(std::span<const Bookmark> bookmarks) {
  return run_main_db_logged("закладки не перезаписаны: ", [&](base::Database& db) -> std::expected<void, std::string> {
    auto stored = bulk_insert_bookmarks(db, bookmarks, base::unix_seconds());
    if (!stored) return std::unexpected(std::move(stored.error()));
    return {};
  });
}

std::expected<Bookmark, std::string> map_bookmark_row(const base::Statement& row) {
  // SQLite can hold a value of another type than the column declares unless the table is STRICT,
  // so the type is checked before the text is taken.
  if (row.column_type(0) != base::SqlType::text) return std::unexpected(column_error("url"));
  if (row.column_type(1) != base::SqlType::text) return std::unexpected(column_error("title"));
  return Bookmark{row.column_text(0), row.column_text(1)};
}

std::expected<std::vector<Bookmark>, std::string> read_bookmark_rows(base::Database& db) {
  // Bookmarks added within the same second share one `added`; url breaks the tie so that repeated
  // reads give the same order.
  auto query = db.prepare("SELECT url, title FROM bookmarks ORDER BY added ASC, url ASC");
  if (!query) return std::unexpected(std::move(query.error()));
  std::vector<Bookmark> bookmarks;
  while (true) {
    auto row = query->step();
    if (!row) return std::unexpected(std::move(row.error()));
    // A step ends in an error, in false after the last row, or in true with a row ready. The list
    // is returned only here, so one bad row fails the read instead of giving a shortened list.
    if (!*row) return bookmarks;
    auto bookmark = map_bookmark_row(*query);
    if (!bookmark) return std::unexpected(std::move(bookmark.error()));
    bookmarks.push_back(std::move(*bookmark));
  }
}

bool is_bookmarked(const std::vector<Bookmark>& bookmarks, std::string_view url) {
  const std::string key = url_key(url);
  return std::ranges::any_of(bookmarks, [&](const Bookmark& b) { return url_key(b.url) == key; });
}

bool is_unbookmarkable(std::string_view url) {
  return url.empty() || url.starts_with("lumra://") || url.starts_with("tannerwolde://");
}

BookmarkToggle toggle_bookmark_in(Store& store, std::string_view url, std::string_view title) {
  if (is_unbookmarkable(url)) return {};
  const std::string key = url_key(url);
  auto& list = store.bookmarks;
  // All matches go, not just the first: a duplicate left in the list would keep is_bookmarked true
  // after the star is cleared. The table needs one DELETE, since its upsert relies on url_key
  // being unique.
  const auto removed = std::erase_if(list, [&](const Bookmark& b) { return url_key(b.url) == key; });
  if (removed > 0) return {true, false, delete_bookmark_db(url)};
  BookmarkToggle toggle{true, true, add_bookmark_db(url, title)};
  // The end of the list is also where a new row sorts, as it carries the current time.
  list.push_back(Bookmark{std::string(url), std::string(title)});
  return toggle;
}

BookmarkToggle toggle_bookmark(Store& store, std::string_view url, std::string_view title) {
  BookmarkToggle toggle = toggle_bookmark_in(store, url, title);
  // A refused address leaves `changed` false and skips the save. A failed row write still saves,
  // because the list did change.
  if (toggle.changed) save_current_store_tracked(store);
  return toggle;
}

}  // namespace lumra::storage
