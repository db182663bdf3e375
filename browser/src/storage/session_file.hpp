#pragma once

// "session.json": the open tabs of a profile and the active one, written
// compact after every change of the tabs and read once at load.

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

inline constexpr std::string_view kSessionFileName = "session.json";
// The last "session.json" that read, as of the last load.
inline constexpr std::string_view kSessionBackupFileName = "session.json.bak";

struct SessionFile {
  std::vector<SessionTab> tabs;
  std::uint64_t active = 0;

  friend bool operator==(const SessionFile&, const SessionFile&) = default;
};

const json::Record<SessionFile>& json_record(json::Tag<SessionFile>);

// The compact text of the file.
[[nodiscard]] std::string session_file_text(const std::vector<SessionTab>& tabs, std::uint64_t active);

// Writes `dir`/session.json every time (temporary file and rename, no flush).
// A failure is logged with the profile id and returned.
std::expected<void, std::string> save_session_file_in(const std::filesystem::path& dir,
                                                      std::string_view profile_id,
                                                      const std::vector<SessionTab>& tabs,
                                                      std::uint64_t active);

// save_session_file_in for the folder of `profile_id`.
void save_session_file(std::string_view profile_id, const std::vector<SessionTab>& tabs, std::uint64_t active);

// The session kept in `dir`/session.json: tabs without an address dropped and
// `active` lowered to the last tab. Nothing when the file is missing
// (silently), unreadable or damaged (ERROR line naming the profile) or holds
// no tab with an address. The file is left where it is.
[[nodiscard]] std::optional<SessionFile> read_session_file(const std::filesystem::path& dir,
                                                           std::string_view profile_id);

struct Store;

struct SessionTaken {
  bool from_file = false;  // the session came from "session.json" or its backup
  std::optional<std::string> notice;  // the status line's text when the file was damaged

  explicit operator bool() const { return from_file; }
};

// The load step's use of the file: a session read from `dir` replaces the
// store's `session` and `session_active`, and the bytes that read become
// "session.json.bak". A damaged file is renamed to "session.json.broken"
// (numbered when one exists, one ERROR line naming the copy) and the backup
// takes its place. Without a session, one still held by an older
// "store.json" is written into "session.json" (the store keeps it in memory).
SessionTaken take_session_at_load(Store& store, const std::filesystem::path& dir, std::string_view profile_id);

}  // namespace lumra::storage
