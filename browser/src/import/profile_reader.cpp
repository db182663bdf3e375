/*
 * Turns a browser profile into lists of bookmarks and history, then adds what is new to the store.
 * read_browser_profile copies each database into a private folder, runs one fixed query on the
 * copy and passes the rows through clean_entry and a time conversion; a Chromium bookmark file is
 * parsed as JSON instead. The two halves fail separately: a failed half becomes a warning, and the
 * call itself fails when nothing was read and there is a warning. merge_imported takes the result
 * afterwards and import_status words the outcome.
 */
#include "import/profile_reader.hpp"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "base/atomic_file.hpp"
#include "base/json_value.hpp"
#include "base/sqlite.hpp"
#include "base/text.hpp"

namespace lumra::import {
namespace fs = std::filesystem;

namespace {

// Shared by the whole process and atomic, so two copies made at the same time still get different
// file names.
std::atomic<std::uint64_t> copy_counter{0};

// The title falls back from the bookmark's own to the page's, then to the address, so a bookmark
// without a title is still read. Type 1 rows are bookmarks, as opposed to folders and separators.
constexpr std::string_view kMozillaBookmarks =
    "SELECT p.url, COALESCE(b.title, p.title, p.url) FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk "
    "WHERE b.type = 1 AND (p.url LIKE 'http://%' OR p.url LIKE 'https://%') LIMIT 5000";  // kBookmarkReadCap
// COALESCE turns a missing title into empty text, which passes the is_text test in the row
// handler. Newest first, so the limit drops the oldest visits.
constexpr std::string_view kMozillaHistory =
    "SELECT url, COALESCE(title, ''), last_visit_date FROM moz_places WHERE last_visit_date IS NOT NULL "
    "AND (url LIKE 'http://%' OR url LIKE 'https://%') ORDER BY last_visit_date DESC LIMIT 2000";
constexpr std::string_view kChromiumHistory =
    "SELECT url, COALESCE(title, ''), last_visit_time FROM urls WHERE last_visit_time > 0 "
    "AND (url LIKE 'http://%' OR url LIKE 'https://%') ORDER BY last_visit_time DESC LIMIT 2000";

// A connection lives inside one read_copy call and stays on its thread, so SQLite's own locking is
// not needed.
constexpr int kCopyOpenFlags = base::sqlite_open::read_only | base::sqlite_open::no_mutex;

// SQLite lets a column hold a different type in each row, so the type is checked per row before
// the value is used.
bool is_text(const base::Statement& s, int column) {
  const base::SqlType t = s.column_type(column);
  return t == base::SqlType::text;
}

// One database of the other browser, read through a copy in `dir`; the
// copy goes away whatever happens.
template <class Row>
std::expected<void, std::string> read_copy(const fs::path& source, const fs::path& dir, std::string_view sql,
                                           std::string_view open_text, std::string_view query_text, Row on_row) {
  auto copy = copy_db_for_import(source, dir);
  if (!copy) return std::unexpected(copy.error());
  std::expected<void, std::string> result;
  {
    // The enclosing block destroys the statement and then the connection before the copy's files
    // are removed below.
    auto db = base::Database::open(*copy, kCopyOpenFlags);
    if (!db) {
      result = std::unexpected(std::string(open_text) + db.error());
    } else if (auto stmt = db->prepare(sql); !stmt) {
      result = std::unexpected(std::string(query_text) + stmt.error());
    } else {
      while (true) {
        auto row = stmt->step();
        if (!row || !*row) break;  // an error while stepping ends the rows
        on_row(*stmt);
      }
    }
  }
  remove_db_with_sidecars(*copy);
  return result;
}

std::string lower(std::string_view s) { return base::to_lower(s); }

std::expected<std::string, std::string> read_whole(const fs::path& p) { return base::read_file(p, kBookmarksFileMaxBytes); }

}  // namespace

std::optional<CleanEntry> clean_entry(std::string_view raw_url, std::string_view raw_title) {
  const std::string_view trimmed = base::trim(raw_url);
  // This test is case sensitive and also refuses an empty address, which is how bookmark nodes
  // without a "url" text drop out.
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) return std::nullopt;
  CleanEntry e;
  e.url = std::string(base::utf8_prefix(raw_url, kMaxUrlChars));
  const std::string_view title = base::trim(raw_title);
  // A blank title takes the address, cut to the title's 300 characters rather than the address's
  // 2000.
  e.title = std::string(base::utf8_prefix(title.empty() ? raw_url : title, kMaxTitleChars));
  return e;
}

std::uint64_t chromium_seconds(std::int64_t since_1601_us) {
  constexpr std::int64_t kShift = 11644473600000000;
  // Subtracting the shift from a value near the type's minimum would overflow, which is undefined
  // for signed numbers; such input is clamped and ends as 0. The shift is the span from 1601 to
  // 1970 in microseconds: 13344473600000000 becomes 1700000000000000, hence 1700000000 seconds.
  const std::int64_t diff = since_1601_us < std::numeric_limits<std::int64_t>::min() + kShift
                                ? std::numeric_limits<std::int64_t>::min()
                                : since_1601_us - kShift;
  return diff > 0 ? static_cast<std::uint64_t>(diff / 1000000) : 0;
}

std::uint64_t mozilla_seconds(std::int64_t since_1970_us) {
  return since_1970_us > 0 ? static_cast<std::uint64_t>(since_1970_us / 1000000) : 0;
}

// With `now` at 100, a time of 0 gives 100, 250 gives 100 and 40 stays 40.
std::uint64_t stored_ts(std::uint64_t seconds, std::uint64_t now) { return seconds == 0 ? now : std::min(seconds, now); }

void walk_chromium_bookmarks(const nlohmann::json& node, std::vector<storage::Bookmark>& out, std::size_t cap) {
  // The cap is tested on entry and again before each child, so a full list ends the recursion at
  // every level.
  if (out.size() >= cap || !node.is_object() || node.empty()) return;
  // A missing key or a value that is not a string reads as empty text.
  const auto text = [&](const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // A "url" node is a leaf; other nodes add nothing themselves and are searched through their
  // "children" array.
  if (auto type = node.find("type"); type != node.end() && type->is_string() && *type == "url") {
    if (auto e = clean_entry(text("url"), text("name"))) out.push_back({std::move(e->url), std::move(e->title)});
    return;
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (const auto& child : *children) {
      if (out.size() >= cap) return;
      walk_chromium_bookmarks(child, out, cap);
    }
  }
}

std::expected<PrivateCopyDir, std::string> PrivateCopyDir::make(const fs::path& temp_root) {
  // mkdtemp makes the folder exclusively, mode 0700, under a random name.
  std::string pattern = (temp_root / "lumra-import-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` must be a writable string
  // and holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected("не создать временную папку: " + std::string(std::strerror(errno)));
  }
  return PrivateCopyDir(fs::path(pattern));
}

// The source is left with an empty path, which its destructor skips; otherwise the folder would be
// removed while the new owner still uses it.
PrivateCopyDir::PrivateCopyDir(PrivateCopyDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateCopyDir::~PrivateCopyDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::expected<fs::path, std::string> copy_db_for_import(const fs::path& source, const fs::path& dir) {
  const std::uint64_t n = copy_counter.fetch_add(1);
  const fs::path copy = dir / (std::to_string(n) + ".sqlite");
  std::error_code ec;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected("не удалось скопировать базу " + source.string() + ": " + ec.message());
  // Recent commits may still sit in the "-wal" file and would be missing from a copy of the main
  // file alone. SQLite finds the side files by the database's name, so they must carry the copy's
  // name plus the same suffix.
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path side = source.string() + suffix;
    // A separate error code: trouble with a side file does not fail the copy, while trouble with
    // the main file does.
    std::error_code side_ec;
    if (fs::exists(side, side_ec)) fs::copy_file(side, copy.string() + suffix, fs::copy_options::overwrite_existing, side_ec);
  }
  return copy;
}

void remove_db_with_sidecars(const fs::path& db) {
  std::error_code ec;
  fs::remove(db, ec);
  fs::remove(db.string() + "-wal", ec);
  fs::remove(db.string() + "-shm", ec);
}

std::expected<ImportedData, std::string> read_browser_profile(const ImportSource& s, std::uint64_t now,
                                                              const fs::path& temp_root) {
  ImportedData data;
  if (!s.bookmarks && !s.history) return std::unexpected(std::string("в профиле нет закладок и истории"));
  std::optional<PrivateCopyDir> dir;
  std::string dir_error;
  // Chromium bookmarks need no database copy, so a source with just those makes no folder. A
  // failure here is kept in dir_error and reported by the half that needs the folder, which lets
  // Chromium bookmarks still be read.
  if (s.mozilla || s.history) {
    if (auto made = PrivateCopyDir::make(temp_root)) dir.emplace(std::move(*made));
    else dir_error = made.error();
  }

  if (s.bookmarks) {
    std::vector<storage::Bookmark> list;
    std::expected<void, std::string> ok;
    if (s.mozilla) {
      if (!dir) {
        ok = std::unexpected(dir_error);
      } else {
        ok = read_copy(s.profile / "places.sqlite", dir->path(), kMozillaBookmarks, "не открывается база Firefox: ",
                       "не читаются закладки Firefox: ", [&](const base::Statement& st) {
                         if (!is_text(st, 0) || !is_text(st, 1)) return;
                         if (auto e = clean_entry(st.column_text(0), st.column_text(1)))
                           list.push_back({std::move(e->url), std::move(e->title)});
                       });
      }
    } else if (auto text = read_whole(s.profile / "Bookmarks"); !text) {
      ok = std::unexpected("не читается файл закладок: " + text.error());
    } else if (auto doc = json::parse_value(*text); !doc) {
      ok = std::unexpected(std::string("файл закладок повреждён"));
    } else if (auto roots = doc->find("roots"); doc->is_object() && roots != doc->end() && roots->is_object()) {
      // The roots share one list, so the cap of 5000 covers them together, not one by one.
      for (const auto& [name, node] : roots->items()) walk_chromium_bookmarks(node, list);  // sorted by name
    }
    if (!ok) {
      data.warnings.push_back("закладки: " + ok.error());
    } else {
      // The first bookmark of an address wins and keeps its title; later ones differing only in
      // letter case are dropped.
      std::unordered_set<std::string> seen;
      for (auto& b : list)
        if (seen.insert(lower(b.url)).second) data.bookmarks.push_back(std::move(b));
    }
  }

  if (s.history) {
    std::vector<storage::HistoryEntry> list;
    std::unordered_set<std::string> seen;
    const auto on_row = [&](const base::Statement& st) {
      if (!is_text(st, 0) || !is_text(st, 1) || st.column_type(2) != base::SqlType::integer) return;
      const std::string raw = st.column_text(0);
      auto e = clean_entry(raw, st.column_text(1));
      // Rows arrive newest first, so the entry kept for an address is its latest visit.
      if (!e || !seen.insert(lower(raw)).second) return;
      const std::int64_t t = st.column_int64(2);
      const std::uint64_t secs = s.mozilla ? mozilla_seconds(t) : chromium_seconds(t);
      list.push_back({std::move(e->url), std::move(e->title), stored_ts(secs, now)});
    };
    std::expected<void, std::string> ok;
    if (!dir) {
      ok = std::unexpected(dir_error);
    } else if (s.mozilla) {
      ok = read_copy(s.profile / "places.sqlite", dir->path(), kMozillaHistory, "не открывается база Firefox: ",
                     "не читается история Firefox: ", on_row);
    } else {
      ok = read_copy(s.profile / "History", dir->path(), kChromiumHistory, "не открывается история: ",
                     "не читается история: ", on_row);
    }
    if (!ok) {
      data.warnings.push_back("история: " + ok.error());
    } else {
      // Reverses the query's newest-first order into the ascending order that the store's history
      // is sorted in.
      std::ranges::stable_sort(list, {}, &storage::HistoryEntry::ts);
      data.history = std::move(list);
    }
  }

  // Three bookmarks and a failed history give a result with one warning; no bookmarks and a failed
  // history give an error. Empty lists without a warning are a success.
  if (data.bookmarks.empty() && data.history.empty() && !data.warnings.empty()) {
    std::string joined;
    for (const auto& w : data.warnings) joined += (joined.empty() ? "" : "; ") + w;
    return std::unexpected(joined);
  }
  return data;
}

void sort_and_cap_history(std::vector<storage::HistoryEntry>& history, std::size_t cap) {
  std::ranges::stable_sort(history, {}, &storage::HistoryEntry::ts);
  // The oldest entries are at the front: 2300 entries with a cap of 2000 lose the first 300.
  // Without the size test the end of the range would fall before the list's start.
  if (history.size() > cap) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(cap));
}

MergeCounts merge_imported(storage::Store& store, const ImportedData& data) {
  MergeCounts counts;
  std::unordered_set<std::string> marks;
  for (const auto& b : store.bookmarks) marks.insert(lower(b.url));
  for (const auto& b : data.bookmarks) {
    // The set holds the store's addresses and those just added, so repeats inside the import are
    // dropped too. An address already stored keeps its title.
    if (!marks.insert(lower(b.url)).second) continue;
    store.bookmarks.push_back(b);
    ++counts.bookmarks;
  }
  // An import without history leaves the store's history unsorted and uncut.
  if (!data.history.empty()) {
    std::unordered_set<std::string> visits;
    for (const auto& h : store.history) visits.insert(lower(h.url));
    for (const auto& h : data.history) {
      // Compares the address alone, so a page already in the store gets no second entry even when
      // the imported visit is newer. merge_sync, by contrast, compares address and time.
      if (!visits.insert(lower(h.url)).second) continue;
      store.history.push_back(h);
      ++counts.history;
    }
    sort_and_cap_history(store.history);
  }
  return counts;
}

std::string import_status(std::string_view name, const MergeCounts& counts, const std::vector<std::string>& warnings) {
  std::string text = std::string(name) + ": +" + std::to_string(counts.bookmarks) + " закладок, +" +
                     std::to_string(counts.history) + " истории.";
  if (!warnings.empty()) {
    text += " Не удалось: ";
    for (std::size_t i = 0; i < warnings.size(); ++i) text += (i ? "; " : "") + warnings[i];
    text += ".";
  }
  return text;
}

bool is_file_entry_address(std::string_view url) {
  const std::string head = base::to_ascii_lower(base::trim(url).substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://") || head.starts_with("file:");
}

}  // namespace lumra::import
