#pragma once

// How many damaged copies of a file are kept beside it. set_aside_broken
// (base/bounded_file.hpp) names a copy one past the newest kept one and
// prunes the older ones; a file damaged at every start would otherwise
// leave one more copy each time.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace lumra::base {

inline constexpr std::size_t kKeptBrokenCopies = 3;

// Removes the damaged copies of `path` (".broken", ".broken-N", with their
// "-wal" companions) but the newest kKeptBrokenCopies.
void prune_broken_copies(const std::filesystem::path& path);

// Moves a damaged database file and its WAL aside under the file's next
// damaged-copy name ("x.db.broken", then "x.db.broken-2", ..., the newest
// few kept; the shared-memory index is deleted) and returns the new name
// of the file.
[[nodiscard]] std::optional<std::filesystem::path> move_broken_db_aside(const std::filesystem::path& db_path);

}  // namespace lumra::base
