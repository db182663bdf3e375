#pragma once

// Logins read from a CSV file meet the saved ones. Each row is matched
// through an index of the saved logins, so an import costs one pass over the
// rows and one over the vault, whatever their sizes.
//
// A large file is matched away from the window: `plan_csv_merge` decides
// every row against a copy of the saved logins taken when the import began
// (on the import's thread), and `apply_csv_merge` then stores the decided
// logins into the list (on the main thread). Logins changed, added or
// removed between the two are found by comparing the list with that copy,
// and the rows they concern are decided again against the list itself, so
// the result is the one a merge into the list as it is now would give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vault/password_csv.hpp"
#include "vault/vault_entry.hpp"

namespace lumra::vault {

// What a row may carry into the vault, in characters.
inline constexpr std::size_t kCsvTitleChars = 80;
inline constexpr std::size_t kCsvUsernameChars = 160;

struct CsvMergeCounts {
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t skipped = 0;
};

enum class CsvMerge {
  // The vault panel: a row the vault holds already (same site ignoring ASCII
  // case, same user name and password) is skipped; any other becomes a new
  // login, also for a saved site and user name with another password.
  add_unknown,
  // The import panel: a row for a saved site and user name replaces that
  // login's password and title.
  update_same_login,
};

// Rows without a site that gives an origin, or without a password, are
// skipped. Titles (the row's address, or the origin for `update_same_login`,
// when blank) and user names are trimmed and cut to the caps above. Every
// row's password is wiped once used.
CsvMergeCounts merge_csv_logins(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMerge rule);

// A saved login as the matching sees it.
struct MergeLogin {
  std::uint64_t id = 0;
  std::string origin;
  std::string username;
  std::string password;
};

// The saved logins when an import began, by id; the passwords are wiped
// when it is dropped.
struct MergeSnapshot {
  std::vector<MergeLogin> logins;

  MergeSnapshot() = default;
  MergeSnapshot(MergeSnapshot&&) = default;
  MergeSnapshot& operator=(MergeSnapshot&&) = default;
  ~MergeSnapshot();
};

[[nodiscard]] MergeSnapshot take_merge_snapshot(const std::vector<VaultEntry>& entries);

// Every row decided against a snapshot; the logins it would store and a
// second copy of each for the save, both wiped when it is dropped.
struct CsvMergePlan {
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  struct Row {
    bool usable = false;       // a site that gives an origin and a password
    bool planned_add = false;  // add_unknown: not held by the snapshot nor an earlier row
    std::uint64_t target = 0;  // update_same_login: the snapshot's login it updates, or 0
    // update_same_login: the earlier row of the same site and user name,
    // whose login this one updates
    std::size_t same_as = kNoRow;
    VaultEntry entry;  // id 0, times 0
    VaultEntry spare;  // the same, for the save's copy
  };
  CsvMerge rule = CsvMerge::add_unknown;
  std::vector<Row> rows;
  MergeSnapshot snapshot;

  CsvMergePlan() = default;
  CsvMergePlan(CsvMergePlan&&) = default;
  CsvMergePlan& operator=(CsvMergePlan&&) = default;
  ~CsvMergePlan();
};

// The import's thread: decides the rows against the snapshot. The rows'
// passwords are wiped.
[[nodiscard]] CsvMergePlan plan_csv_merge(MergeSnapshot snapshot, std::vector<CsvLogin>& rows, CsvMerge rule);

struct CsvMergeApplied {
  CsvMergeCounts counts;
  // The logins stored, as the list now holds them (each id once), taken from
  // the plan's spares: what a save of these rows writes.
  std::vector<VaultEntry> stored;

  CsvMergeApplied() = default;
  CsvMergeApplied(CsvMergeApplied&&) = default;
  CsvMergeApplied& operator=(CsvMergeApplied&&) = default;
  ~CsvMergeApplied();  // wipes the passwords
};

// The main thread: stores the planned logins into the list (new ones get
// ids after the largest there), deciding again the rows whose logins
// changed since the snapshot. The plan's logins are moved out.
[[nodiscard]] CsvMergeApplied apply_csv_merge(std::vector<VaultEntry>& entries, CsvMergePlan& plan);

}  // namespace lumra::vault
