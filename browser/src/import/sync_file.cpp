/*
 * Reads a shared sync file, merges its content with the local lists and writes a file back. The
 * functions do not call each other: the caller passes what read_sync_file returns to merge_sync,
 * and has to build the SyncFile for write_sync_file from the result. The merge works on copies and
 * changes neither input. It adds entries and fills empty titles but takes over no deletions, so a
 * bookmark missing on one side comes back from the other.
 */
#include "import/sync_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "base/atomic_file.hpp"
#include "import/merge_index.hpp"
#include "import/profile_reader.hpp"

namespace lumra::import {
namespace fs = std::filesystem;

const json::Record<SyncFile>& json_record(json::Tag<SyncFile>) {
  static const json::Record<SyncFile> record{"SyncFile", {
      json::field("app", &SyncFile::app),
      json::field("version", &SyncFile::version),
      json::field("updated", &SyncFile::updated),
      json::field("bookmarks", &SyncFile::bookmarks),
      json::field("history", &SyncFile::history),
  }};
  return record;
}

std::expected<SyncFile, std::string> read_sync_file(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  // A file that does not exist yet reads as a default SyncFile, so a first sync is not an error.
  if (ec || !fs::exists(path, ec)) return SyncFile{};
  auto text = base::read_file(path, kSyncFileMaxBytes);
  if (!text) return std::unexpected("не читается файл: " + text.error());
  auto parsed = json::parse<SyncFile>(*text);
  if (!parsed) return std::unexpected("файл синхронизации повреждён: " + parsed.error());
  // Well-formed JSON of another program can still parse, so the name inside decides.
  if (parsed->app != "LUMRA") return std::unexpected(std::string("это не файл синхронизации LUMRA"));
  return std::move(*parsed);
}

SyncResult merge_sync(const std::vector<storage::Bookmark>& local_bookmarks,
                      const std::vector<storage::HistoryEntry>& local_history, const SyncFile& remote,
                      const MergeProgress& progress) {
  SyncResult out;
  const std::size_t total = remote.bookmarks.size() + remote.history.size();
  std::size_t done = 0;
  const auto step = [&] {
    // Without a callback `done` is not counted at all.
    if (progress && ++done % kProgressStep == 0) progress(done, total);
  };
  out.bookmarks = local_bookmarks;
  // Address to place in the list; the keys look into `local_bookmarks` and
  // `remote`, which do not change while the map lives.
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(local_bookmarks.size() + remote.bookmarks.size());
  // If a local address occurs twice, emplace keeps the first position.
  for (std::size_t i = 0; i < local_bookmarks.size(); ++i) at.emplace(local_bookmarks[i].url, i);
  for (const auto& b : remote.bookmarks) {
    step();
    if (b.url.empty() || !is_file_entry_address(b.url)) continue;
    // The size before the push is the index the new bookmark will get: with 3 local ones the first
    // new one is 3. Indexes stay valid when the list grows, where pointers would not. A repeat
    // within the remote list finds that entry and can at most fill its empty title.
    const auto [place, fresh] = at.try_emplace(b.url, out.bookmarks.size());
    if (fresh) {
      out.bookmarks.push_back(b);
      cap_entry_title(out.bookmarks.back());
      ++out.bookmarks_added;
      continue;
    }
    storage::Bookmark& local = out.bookmarks[place->second];
    if (local.title.empty() && !b.title.empty()) {
      local.title = b.title;
      cap_entry_title(local);
    }
  }

  std::vector<storage::HistoryEntry> history = local_history;
  VisitSet visits;
  visits.reserve(local_history.size() + remote.history.size());
  // The views point into `local_history`, not into the copy, whose strings may move as it grows.
  // The same address at another time counts as a separate visit.
  for (const auto& h : local_history) visits.emplace(h.url, h.ts);
  for (const auto& h : remote.history) {
    step();
    if (h.url.empty() || !is_file_entry_address(h.url)) continue;
    if (!visits.emplace(h.url, h.ts).second) continue;
    history.push_back(h);
    cap_entry_title(history.back());
    ++out.history_added;
  }
  visits.clear();
  // Newest first, the reverse of sort_and_cap_history, so the resize cuts off the oldest visits.
  std::ranges::stable_sort(history, std::ranges::greater{}, &storage::HistoryEntry::ts);
  if (history.size() > kSyncFileHistoryCap) history.resize(kSyncFileHistoryCap);
  out.file_history = std::move(history);
  // Reports completion even when the total is 0 or not a multiple of the step.
  if (progress) progress(total, total);
  return out;
}

std::expected<void, std::string> write_sync_file(const fs::path& path, const SyncFile& file) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("не создать папку: " + ec.message());
  // Beside it, then renamed over it: a crash, a full disk or the sync
  // client reading meanwhile sees the old file or the new, never a part.
  // Other profiles write the same file: each under a temporary name of its own.
  const auto options = base::AtomicWriteOptions{}.with_temp_name(base::TempName::unique);
  if (auto written = base::write_file_atomic(path, json::to_text(file), options); !written) {
    return std::unexpected("не записать файл: " + written.error());
  }
  return {};
}

}  // namespace lumra::import
