#pragma once

// "recovery.json": the tabs an unclean exit left behind, kept apart from the
// running session until the user answers the recovery offer. The run goes
// on saving its own tabs to "session.json" meanwhile, and a second unclean
// exit before the answer adds its tabs to the ones already kept here.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "storage/records.hpp"

namespace lumra::storage {

inline constexpr std::string_view kRecoveryFileName = "recovery.json";

struct RecoveryFile {
  std::vector<SessionTab> tabs;
  std::uint64_t active = 0;
  // The workspace that was open with these tabs: its saved tabs are left
  // alone until the answer.
  std::optional<std::uint64_t> workspace;

  friend bool operator==(const RecoveryFile&, const RecoveryFile&) = default;
};

const json::Record<RecoveryFile>& json_record(json::Tag<RecoveryFile>);

// Written whole (temporary file, rename, flushed); a failure is logged and returned.
std::expected<void, std::string> save_recovery_file(const std::filesystem::path& dir, const RecoveryFile& file);

// The kept tabs with an address; nothing when the file is missing, damaged
// (an ERROR line; the file is left for a person to look at) or empty.
[[nodiscard]] std::optional<RecoveryFile> read_recovery_file(const std::filesystem::path& dir);

// Removes the file once the offer is answered; a missing file is no error.
void drop_recovery_file(const std::filesystem::path& dir);

// `kept` followed by the entries of `more` whose address it does not hold yet.
[[nodiscard]] std::vector<SessionTab> merge_kept_tabs(std::vector<SessionTab> kept, const std::vector<SessionTab>& more);

}  // namespace lumra::storage
