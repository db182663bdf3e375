#pragma once

// Reads another browser's bookmarks and history without touching its files:
// databases are copied into a private temporary folder and only the copies
// are opened, read-only; the JSON bookmark file is only read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "import/profile_discovery.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace lumra::import {

inline constexpr std::size_t kMaxUrlChars = 2000;
inline constexpr std::size_t kMaxTitleChars = 300;
inline constexpr std::size_t kHistoryCap = 2000;
// Another browser's "Bookmarks" file larger than this is not read.
inline constexpr std::size_t kBookmarksFileMaxBytes = std::size_t{64} << 20;
// Bookmarks read from one profile, of either family.
inline constexpr std::size_t kBookmarkReadCap = 5000;

struct ImportedData {
  std::vector<storage::Bookmark> bookmarks;
  std::vector<storage::HistoryEntry> history;
  std::vector<std::string> warnings;
};

struct CleanEntry {
  std::string url;
  std::string title;
};

// Web addresses only (http, https), cut to the stored lengths; a blank
// title becomes the address.
[[nodiscard]] std::optional<CleanEntry> clean_entry(std::string_view raw_url, std::string_view raw_title);

// Visit times as Unix seconds, 0 when before 1970.
[[nodiscard]] std::uint64_t chromium_seconds(std::int64_t since_1601_us);
[[nodiscard]] std::uint64_t mozilla_seconds(std::int64_t since_1970_us);
// The stored time: `now` for an unknown (0) or future visit.
[[nodiscard]] std::uint64_t stored_ts(std::uint64_t seconds, std::uint64_t now);

// Appends the bookmarks of a node of a Chromium "Bookmarks" file and of
// its descendants, depth-first in document order, until `out` holds `cap`.
void walk_chromium_bookmarks(const nlohmann::json& node, std::vector<storage::Bookmark>& out,
                             std::size_t cap = kBookmarkReadCap);

// A folder of the temporary folder that only this user can enter, made
// with a fresh unpredictable name and removed with its contents on
// destruction. The copies of other browsers' databases live in it.
class PrivateCopyDir {
 public:
  static std::expected<PrivateCopyDir, std::string> make(const std::filesystem::path& temp_root);
  PrivateCopyDir(PrivateCopyDir&& other) noexcept;
  PrivateCopyDir& operator=(PrivateCopyDir&&) = delete;
  PrivateCopyDir(const PrivateCopyDir&) = delete;
  ~PrivateCopyDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateCopyDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// Copies `source` (and its "-wal" and "-shm" files when they exist) into
// `dir` under the next number; the copy's path, or the failure text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> copy_db_for_import(const std::filesystem::path& source,
                                                                                  const std::filesystem::path& dir);
// Removes a database file with its "-wal" and "-shm" files; failures ignored.
void remove_db_with_sidecars(const std::filesystem::path& db);

// Everything importable of one source. `temp_root` is where the private
// copy folder is made.
[[nodiscard]] std::expected<ImportedData, std::string> read_browser_profile(const ImportSource& source,
                                                                           std::uint64_t now,
                                                                           const std::filesystem::path& temp_root);

struct MergeCounts {
  std::size_t bookmarks = 0;
  std::size_t history = 0;
};

// Adds the addresses the store does not hold yet (compared in lower case);
// history is then sorted ascending and cut to the newest 2000.
[[nodiscard]] MergeCounts merge_imported(storage::Store& store, const ImportedData& data);

// The status line after an import of `name`.
[[nodiscard]] std::string import_status(std::string_view name, const MergeCounts& counts,
                                        const std::vector<std::string>& warnings);

// History in ascending time order, at most `cap` entries (the newest).
void sort_and_cap_history(std::vector<storage::HistoryEntry>& history, std::size_t cap = kHistoryCap);

// Addresses a backup or sync file may bring in: http, https and file.
// Anything else (a javascript: bookmarklet, data:) is dropped.
[[nodiscard]] bool is_file_entry_address(std::string_view url);

}  // namespace lumra::import
