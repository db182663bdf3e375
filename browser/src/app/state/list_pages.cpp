/*
 * Selects the bookmark and history rows to show, then hashes them or turns them into JSON. A
 * stored view supplies the query and row limit; the scan yields a page of positions, not copies of
 * entries. The hash and JSON functions resolve those positions again, so they need the same list,
 * unchanged since the scan. History positions count from the newest entry and must go through the
 * same reversal each time.
 */
#include "app/state/list_pages.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/state/sip_stream.hpp"
#include "base/text.hpp"

namespace lumra::app::state {
namespace {

std::size_t wanted_rows(const ListView& view) {
  // 0 gives 100 rows, 5000 is cut to 2000.
  return view.rows == 0 ? kPageRows : std::min(view.rows, kMaxPageRows);
}

bool is_ascii(std::string_view s) {
  // Where char is signed, a byte above 0x7F is negative and would pass the comparison without the
  // cast.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Walks positions in order, keeping those whose entry matches.
template <class Entry, class At>
ListPage scan(std::size_t size, const ListView& view, At at) {
  ListPage page;
  page.query = view.query;
  const std::string folded = fold_query(view.query);
  const std::size_t wanted = wanted_rows(view);
  for (std::size_t k = 0; k < size; ++k) {
    const Entry& e = at(k);
    if (!entry_matches(folded, e.title, e.url)) continue;
    // Tested before the row is added, so "more" needs one match beyond the limit: exactly 100
    // matches on a 100-row page leave it false.
    if (page.rows.size() == wanted) {
      page.more = true;
      break;
    }
    page.rows.push_back(k);
  }
  return page;
}

const storage::HistoryEntry& newest_first(const std::vector<storage::HistoryEntry>& list, std::size_t k) {
  // k must be below the list size; with five entries, k = 0 is index 4.
  return list[list.size() - 1 - k];
}

}  // namespace

std::string fold_query(std::string_view query) { return base::to_lower(base::trim(query)); }

bool entry_matches(std::string_view folded, std::string_view title, std::string_view url) {
  if (folded.empty()) return true;
  // One buffer for every entry of a scan: most entries are plain ASCII and
  // are folded in place.
  static thread_local std::string text;
  // assign reuses the buffer's capacity. The space keeps the end of the title and the start of the
  // url from joining into one word.
  text.assign(title);
  text.push_back(' ');
  text.append(url);
  if (is_ascii(text)) {
    for (char& c : text) c = base::ascii_lower(c);
  } else {
    text = base::to_lower(text);
  }
  return text.find(folded) != std::string::npos;
}

ListPage bookmark_page(const std::vector<storage::Bookmark>& list, const ListView& view) {
  return scan<storage::Bookmark>(list.size(), view, [&](std::size_t k) -> const storage::Bookmark& { return list[k]; });
}

ListPage address_marks(const std::vector<storage::Bookmark>& list, std::string_view typed) {
  ListPage page;
  page.query = std::string(typed);
  const std::string folded = fold_query(typed);
  const std::vector<std::string_view> words = base::split_white_space(folded);
  // Without this return, all_of over no words would accept every bookmark.
  if (words.empty()) return page;
  for (std::size_t k = 0; k < list.size(); ++k) {
    // Each word is looked up separately, so their order is free and one may be in the title,
    // another in the url: "news example" finds a title "Example" with "news" in its url.
    const bool all = std::all_of(words.begin(), words.end(),
                                 [&](std::string_view w) { return entry_matches(w, list[k].title, list[k].url); });
    if (!all) continue;
    if (page.rows.size() == kAddressMarks) {
      page.more = true;
      break;
    }
    page.rows.push_back(k);
  }
  return page;
}

ListPage history_page(const std::vector<storage::HistoryEntry>& list, const ListView& view) {
  ListPage page = scan<storage::HistoryEntry>(
      list.size(), view, [&](std::size_t k) -> const storage::HistoryEntry& { return newest_first(list, k); });
  return page;
}

std::uint64_t bookmark_page_hash(const std::vector<storage::Bookmark>& list, const ListPage& page) {
  SipStream s;
  s.text(page.query);
  // "more" can change while the rows stay the same, for instance when a further match is added
  // past the limit, so it is hashed as well.
  s.number(page.more ? 1 : 0);
  s.number(page.rows.size());
  for (std::size_t k : page.rows) {
    s.text(list[k].url);
    s.text(list[k].title);
  }
  return s.finish();
}

std::uint64_t history_page_hash(const std::vector<storage::HistoryEntry>& list, const ListPage& page) {
  SipStream s;
  s.text(page.query);
  s.number(page.more ? 1 : 0);
  s.number(page.rows.size());
  for (std::size_t k : page.rows) {
    const auto& e = newest_first(list, k);
    s.text(e.url);
    s.text(e.title);
    s.number(e.ts);
  }
  return s.finish();
}

nlohmann::json bookmark_page_json(const std::vector<storage::Bookmark>& list, const ListPage& page) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t k : page.rows) rows.push_back({{"title", list[k].title}, {"url", list[k].url}});
  return {{"more", page.more}, {"query", page.query}, {"rows", std::move(rows)}};
}

nlohmann::json history_page_json(const std::vector<storage::HistoryEntry>& list, const ListPage& page) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t k : page.rows) {
    // The row is a distance from the newest entry, so indexing the list with it directly would
    // give the wrong one.
    const auto& e = newest_first(list, k);
    rows.push_back({{"title", e.title}, {"ts", e.ts}, {"url", e.url}});
  }
  return {{"more", page.more}, {"query", page.query}, {"rows", std::move(rows)}};
}

bool set_list_view(ListViews& views, std::string_view list, std::string query, std::uint64_t rows) {
  ListView* view = list == "bookmarks" ? &views.bookmarks
                   : list == "history" ? &views.history
                   : list == "address" ? &views.address
                   : list == "passwords" ? &views.passwords
                                         : nullptr;
  // An unknown name leaves the views untouched.
  if (!view) return false;
  view->query = std::move(query);
  // The limit is applied in 64 bits, before the cast could narrow the number; 0 stays 0 and is
  // resolved when the list is scanned.
  view->rows = static_cast<std::size_t>(std::min<std::uint64_t>(rows, kMaxPageRows));
  return true;
}

}  // namespace lumra::app::state
