#pragma once

// "lumra-sync.json": bookmarks and history shared by several installations
// through a folder the user picks. A sync reads the file, merges it into the
// profile without deleting anything, and writes the merged lists back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "storage/records.hpp"

namespace lumra::import {

inline constexpr std::string_view kSyncFileName = "lumra-sync.json";
inline constexpr std::size_t kSyncFileHistoryCap = 10000;
// Hundreds of thousands of bookmarks fit; a larger file is not read.
inline constexpr std::size_t kSyncFileMaxBytes = std::size_t{128} << 20;

struct SyncFile {
  std::string app{};
  std::uint32_t version = 0;
  std::uint64_t updated = 0;
  std::vector<storage::Bookmark> bookmarks{};
  std::vector<storage::HistoryEntry> history{};

  friend bool operator==(const SyncFile&, const SyncFile&) = default;
};

const json::Record<SyncFile>& json_record(json::Tag<SyncFile>);

// The other side: empty when the file is missing; a failure text (without
// the status prefix) when it cannot be read, is damaged or is not ours.
[[nodiscard]] std::expected<SyncFile, std::string> read_sync_file(const std::filesystem::path& path);

struct SyncResult {
  std::vector<storage::Bookmark> bookmarks;  // for the profile and the file
  std::vector<storage::HistoryEntry> file_history;  // newest first, at most 10000
  std::size_t bookmarks_added = 0;
  std::size_t history_added = 0;
};

// Told (entries done, entries in all) every kProgressStep entries of the
// file and once at the end, on the merging thread.
using MergeProgress = std::function<void(std::size_t done, std::size_t total)>;
inline constexpr std::size_t kProgressStep = 10000;

// Merges the file's lists into the profile's (exact addresses; history by
// address and time) through hash indexes, one pass over each list. Entries
// the file brings must be web or file addresses, and their titles are cut
// to the stored length; the profile's own are kept as they are.
[[nodiscard]] SyncResult merge_sync(const std::vector<storage::Bookmark>& local_bookmarks,
                                    const std::vector<storage::HistoryEntry>& local_history, const SyncFile& remote,
                                    const MergeProgress& progress = {});

// Creates the folder and writes the file in place; the failure text.
[[nodiscard]] std::expected<void, std::string> write_sync_file(const std::filesystem::path& path, const SyncFile& file);

}  // namespace lumra::import
