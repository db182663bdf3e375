#pragma once

// The profile's main database "lumra.db": history and bookmarks, keyed by the
// address lower-cased. This file holds where the database lies, how it is
// opened and set up, its daily compacted backup "lumra.db.bak", and the bulk
// rewrites of either table. The process-wide connection lives in
// main_db_slot.hpp.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/sqlite.hpp"
#include "storage/records.hpp"

namespace lumra::storage {

inline constexpr std::string_view kMainDbFileName = "lumra.db";
inline constexpr std::string_view kMainDbBackupFileName = "lumra.db.bak";
inline constexpr std::string_view kMainDbBackupTempFileName = "lumra.db.bak.tmp";
inline constexpr std::string_view kMainDbWalSuffix = "-wal";
inline constexpr std::string_view kMainDbShmSuffix = "-shm";

// Rows kept in the history table, and entries in the in-memory history.
inline constexpr std::int64_t kHistoryCap = 2000;

// A backup older than this is renewed at the next open.
inline constexpr std::chrono::seconds kBackupInterval{86'400};

// The row key of both tables: the address by full Unicode lower-case
// mapping, nothing else changed.
[[nodiscard]] std::string url_key(std::string_view url);

// DB_DIR (else GUEST_DIR, else the data directory) joined with "lumra.db" /
// "lumra.db.bak".
[[nodiscard]] std::filesystem::path main_db_path();
[[nodiscard]] std::filesystem::path main_db_backup_path();

// The backup path beside a database file.
[[nodiscard]] std::filesystem::path main_db_backup_path_for(const std::filesystem::path& db_path);

struct MainDbOpenError {
  std::string message;
  // SQLite found the file damaged or not a database (SQLITE_CORRUPT,
  // SQLITE_NOTADB). Only then may a backup replace it; a busy, locked,
  // full or forbidden file is left alone.
  bool corrupt = false;
};

// Opens or creates the database at `path`: flags 0x8046, WAL, synchronous
// NORMAL, busy timeout 2000 ms, the schema at user_version 0, then the daily
// backup when due (a backup failure is a WARN line, never a failed open).
[[nodiscard]] std::expected<base::Database, MainDbOpenError> open_main_db_at(const std::filesystem::path& path,
                                                                             const base::Clock& clock);

// open_main_db_at(main_db_path()) with the system clock.
[[nodiscard]] std::expected<base::Database, MainDbOpenError> open_main_db();

// The backup is due when it cannot be looked at, is empty, was written in
// the future, or is at least 24 hours old.
[[nodiscard]] bool backup_due(const std::filesystem::path& backup, std::chrono::system_clock::time_point now);

// Writes the backup of a database that holds rows: VACUUM INTO
// "lumra.db.bak.tmp" (the path bound as a parameter), then a rename over the
// backup. An empty database never replaces a backup. Returns whether a backup
// was written.
[[nodiscard]] std::expected<bool, std::string> write_main_db_backup(base::Database& db,
                                                                    const std::filesystem::path& backup);

// Replaces the whole history table by `entries` in one transaction; of
// entries sharing a key the first wins; the 2000 newest by `ts` are kept.
// Returns the rows stored. A failure leaves the table as it was.
[[nodiscard]] std::expected<std::int64_t, std::string> bulk_insert_history(base::Database& db,
                                                                           std::span<const HistoryEntry> entries);

// Replaces the whole bookmarks table by `bookmarks` in one transaction,
// numbering `added` from now - n upwards so the list order survives. Returns
// the rows stored.
[[nodiscard]] std::expected<std::int64_t, std::string> bulk_insert_bookmarks(base::Database& db,
                                                                             std::span<const Bookmark> bookmarks,
                                                                             std::uint64_t now_unix_seconds);

// Deletes the `n` oldest history rows by `ts`.
[[nodiscard]] std::expected<void, std::string> trim_history_rows(base::Database& db, std::int64_t n);

// Trims the history table to kHistoryCap rows; returns the rows left.
[[nodiscard]] std::expected<std::int64_t, std::string> cap_history_rows(base::Database& db);

[[nodiscard]] std::expected<std::int64_t, std::string> count_history(base::Database& db);
[[nodiscard]] std::expected<std::int64_t, std::string> count_bookmarks(base::Database& db);

}  // namespace lumra::storage
