/*
 * Records page visits and late titles in the Store's list and in the history table, and reads,
 * rewrites or clears the rows. The functions ending in `_in` update both copies and tell whether
 * the list changed; their wrappers save the Store only in that case. Row writes run through
 * run_main_db_logged, whose status travels back to the caller while the list keeps its change even
 * if the write failed. The table is trimmed after each upsert, the list on its own after each
 * append.
 */
#include "storage/history.hpp"

#include <array>

#include "base/time.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"

namespace lumra::storage {

namespace {

// Compared as prefixes in exact case: "about:" covers "about:blank" but not "About:blank".
constexpr std::array<std::string_view, 7> kUnrecordedPrefixes = {
    "about:", "data:", "blob:", "lumra://", "fenik://", "tannerwolde://", "chrome-error:"};

// The title of the browser's own new-tab page, never kept as a title.
constexpr std::string_view kNewTabTitle = "Новая вкладка";

std::expected<void, std::string> upsert_history_row(base::Database& db, std::string_view url, std::string_view title,
                                                    std::uint64_t ts) {
  auto upsert = db.execute(
      "INSERT INTO history(url_key, url, title, ts) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(url_key) DO UPDATE SET title = excluded.title, ts = excluded.ts",
      url_key(url), url, title, ts);
  if (!upsert) return std::unexpected(std::move(upsert.error()));
  // Separate statements on purpose: a failing trim leaves the visit stored.
  auto capped = cap_history_rows(db);
  // The error still goes up, so a failed trim is reported like a failed write even though the
  // visit itself went in.
  if (!capped) return std::unexpected(std::move(capped.error()));
  return {};
}

std::string column_error(std::string_view column) {
  return "history column " + std::string(column) + ": unexpected SQLite type";
}

}  // namespace

// Serves new visits and title changes alike. A title change passes the entry's old `ts`, so the
// row's time is not moved to the present.
DbStatus add_history_row(std::string_view url, std::string_view title, std::uint64_t ts) {
  return run_main_db_logged("история не записана: ",
                            [&](base::Database& db) { return upsert_history_row(db, url, title, ts); });
}

// Empties the table alone; the Store's list is left to the caller.
DbStatus clear_history_db() {
  return run_main_db_logged("история не очищена: ", [](base::Database& db) -> std::expected<void, std::string> {
    auto deleted = db.execute("DELETE FROM history");
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return {};
  });
}

DbStatus rewrite_history_db(std::span<const HistoryEntry> entries) {
  return run_main_db_logged("история не перезаписана: ", [&](base::Database& db) -> std::expected<void, std::string> {
    auto stored = bulk_insert_history(db, entries);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return {};
  });
}

std::expected<HistoryEntry, std::string> map_history_row(const base::Statement& row) {
  if (row.column_type(0) != base::SqlType::text) return std::unexpected(column_error("url"));
  if (row.column_type(1) != base::SqlType::text) return std::unexpected(column_error("title"));
  if (row.column_type(2) != base::SqlType::integer) return std::unexpected(column_error("ts"));
  // A negative time becomes 0, because the cast would turn -1 into 18446744073709551615, a time
  // far in the future.
  const std::int64_t ts = row.column_int64(2);
  return HistoryEntry{row.column_text(0), row.column_text(1), ts < 0 ? 0 : static_cast<std::uint64_t>(ts)};
}

std::expected<std::vector<HistoryEntry>, std::string> read_history_rows(base::Database& db) {
  // The inner query picks the newest rows and the outer one turns them oldest first. With a cap of
  // 2 and times 1, 2, 3 the inner gives 3, 2 and the outer 2, 3; a single ascending query with
  // LIMIT would return 1, 2 and lose the newest.
  auto query = db.prepare(
      "SELECT url, title, ts FROM (SELECT url, title, ts FROM history ORDER BY ts DESC LIMIT ?1) ORDER BY ts ASC");
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = query->bind_all(kHistoryCap); !bound) return std::unexpected(std::move(bound.error()));
  std::vector<HistoryEntry> entries;
  while (true) {
    auto row = query->step();
    if (!row) return std::unexpected(std::move(row.error()));
    // The entries leave the function only after the last row, so an error midway never passes for
    // a short history.
    if (!*row) return entries;
    auto entry = map_history_row(*query);
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
}

bool is_unrecorded_address(std::string_view url) {
  if (url.empty()) return true;
  for (std::string_view prefix : kUnrecordedPrefixes) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

HistoryChange record_history_visit_in(Store& store, std::string_view url, std::string_view title,
                                      std::uint64_t now_unix_seconds) {
  if (is_unrecorded_address(url)) return {};
  auto& list = store.history;
  // Only the newest entry is compared. Visits to A, B and A again make three list entries, while
  // the table, unique by key, keeps a single row for A with the latest time.
  if (!list.empty() && list.back().url == url) {
    // A second report of the page just recorded: only a late real title
    // changes anything, and the time stays that of the first report.
    HistoryEntry& last = list.back();
    if (title.empty() || title == last.title) return {};
    last.title = std::string(title);
    return {true, add_history_row(url, title, last.ts)};
  }
  // The address stands in for a missing title and for the new-tab title. It cannot be empty
  // itself, as empty addresses were turned away above, so a new entry has text to show.
  const std::string stored_title(title.empty() || title == kNewTabTitle ? url : title);
  HistoryChange change{true, add_history_row(url, stored_title, now_unix_seconds)};
  list.push_back(HistoryEntry{std::string(url), stored_title, now_unix_seconds});
  // Drops the oldest entries from the front, however many are over: 2005 entries with a cap of
  // 2000 lose 5. The size test also keeps end() - kHistoryCap from reaching before begin().
  if (list.size() > static_cast<std::size_t>(kHistoryCap)) {
    list.erase(list.begin(), list.end() - kHistoryCap);
  }
  return change;
}

DbStatus record_history_visit(Store& store, std::string_view url, std::string_view title) {
  HistoryChange change = record_history_visit_in(store, url, title, base::unix_seconds());
  if (change.changed) save_current_store_tracked(store);
  // This is the status of the row write; the outcome of the save is not part of it.
  return change.status;
}

HistoryChange rename_last_history_entry_in(Store& store, std::string_view tab_url, std::string_view title,
                                           bool private_tab) {
  // A private tab may show the same address as the newest entry; its title
  // is not for the shared history.
  if (private_tab || store.history.empty()) return {};
  HistoryEntry& last = store.history.back();
  // Another page may have been recorded since this tab loaded. The addresses then differ, and the
  // title is dropped rather than given to the wrong entry. An unchanged title returns here too,
  // which spares a row write and a save.
  if (last.url != tab_url || last.title == title) return {};
  last.title = std::string(title);
  return {true, add_history_row(last.url, last.title, last.ts)};
}

HistoryChange rename_last_history_entry(Store& store, std::string_view tab_url, std::string_view title,
                                        bool private_tab) {
  HistoryChange change = rename_last_history_entry_in(store, tab_url, title, private_tab);
  if (change.changed) save_current_store_tracked(store);
  return change;
}

}  // namespace lumra::storage
