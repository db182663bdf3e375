#pragma once

// A restore from a backup changes the main database's lists and
// "store.json" one after the other. The journal holds the whole result
// before either is touched, so a crash between the two is finished by the
// next start instead of leaving the profile half restored.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/store.hpp"

namespace lumra::storage {

inline constexpr std::string_view kRestoreJournalName = "store.restore.json";

// Writes the journal of `after` (its lists included) into `dir`, tied to
// the bytes "store.json" holds now.
[[nodiscard]] std::expected<void, std::string> write_restore_journal(const std::filesystem::path& dir,
                                                                     const Store& after);

// The Store a restore that was cut short left: the journal's, while
// "store.json" still holds the bytes it was tied to. A journal whose
// restore got as far as "store.json" (or one left by a failed removal,
// older than what the profile saved since) gives nothing.
[[nodiscard]] std::optional<Store> pending_restore(const std::filesystem::path& dir);

// Removes the journal once both halves are written; a failure is logged.
void drop_restore_journal(const std::filesystem::path& dir);

}  // namespace lumra::storage
