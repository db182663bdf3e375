#include "import/sync_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "base/atomic_file.hpp"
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
  if (ec || !fs::exists(path, ec)) return SyncFile{};
  auto text = base::read_file(path, kSyncFileMaxBytes);
  if (!text) return std::unexpected("не читается файл: " + text.error());
  auto parsed = json::parse<SyncFile>(*text);
  if (!parsed) return std::unexpected("файл синхронизации повреждён: " + parsed.error());
  if (parsed->app != "LUMRA") return std::unexpected(std::string("это не файл синхронизации LUMRA"));
  return std::move(*parsed);
}

SyncResult merge_sync(const std::vector<storage::Bookmark>& local_bookmarks,
                      const std::vector<storage::HistoryEntry>& local_history, const SyncFile& remote) {
  SyncResult out;
  out.bookmarks = local_bookmarks;
  std::unordered_set<std::string> urls;
  for (const auto& b : out.bookmarks) urls.insert(b.url);
  for (const auto& b : remote.bookmarks) {
    if (b.url.empty() || !is_file_entry_address(b.url)) continue;
    if (urls.insert(b.url).second) {
      out.bookmarks.push_back(b);
      ++out.bookmarks_added;
      continue;
    }
    auto local = std::ranges::find(out.bookmarks, b.url, &storage::Bookmark::url);
    if (local->title.empty() && !b.title.empty()) local->title = b.title;
  }

  std::vector<storage::HistoryEntry> history = local_history;
  std::set<std::pair<std::string, std::uint64_t>> visits;
  for (const auto& h : history) visits.emplace(h.url, h.ts);
  for (const auto& h : remote.history) {
    if (h.url.empty() || !is_file_entry_address(h.url)) continue;
    if (!visits.emplace(h.url, h.ts).second) continue;
    history.push_back(h);
    ++out.history_added;
  }
  std::ranges::stable_sort(history, std::ranges::greater{}, &storage::HistoryEntry::ts);
  if (history.size() > kSyncFileHistoryCap) history.resize(kSyncFileHistoryCap);
  out.file_history = std::move(history);
  return out;
}

std::expected<void, std::string> write_sync_file(const fs::path& path, const SyncFile& file) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("не создать папку: " + ec.message());
  // Beside it, then renamed over it: a crash, a full disk or the sync
  // client reading meanwhile sees the old file or the new, never a part.
  if (auto written = base::write_file_atomic(path, json::to_text(file)); !written) {
    return std::unexpected("не записать файл: " + written.error());
  }
  return {};
}

}  // namespace lumra::import
