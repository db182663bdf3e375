#pragma once

// The profile's state record and its file "store.json": settings, per-site
// rules, workspaces, saved tab sets, saved looks, the AI chat, new-tab
// shortcuts and profile colours, plus history and bookmarks while the main
// database is not open. Written indented in declaration order, read back
// from an object (missing members defaulted) or an array.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "settings/settings.hpp"
#include "settings/settings_json.hpp"
#include "settings/theme_profile.hpp"
#include "storage/records.hpp"

namespace lumra::storage {

inline constexpr std::string_view kStoreFileName = "store.json";
inline constexpr std::string_view kStoreBackupFileName = "store.json.bak";

struct Store {
  std::uint32_t version = 3;
  std::vector<HistoryEntry> history;
  std::vector<Bookmark> bookmarks;
  settings::Settings settings;
  std::vector<SessionTab> session;  // lives in "session.json"; written empty
  std::uint64_t session_active = 0;
  std::vector<SiteRule> site_rules;
  std::uint64_t last_clean = 0;  // Unix seconds; 0 = never
  std::vector<Workspace> workspaces;
  std::optional<std::uint64_t> workspace_active;
  std::vector<settings::ThemeProfile> themes;
  std::vector<SavedSet> saved_sets;
  std::vector<AiMessage> ai_history;
  std::vector<Shortcut> shortcuts;
  // Profile id to "#rrggbb". Sorted, so saves of an unchanged map agree.
  std::map<std::string, std::string> profile_colors;

  friend bool operator==(const Store&, const Store&) = default;
};

[[nodiscard]] Store default_store();

const json::Record<Store>& json_record(json::Tag<Store>);

// One record at the reader's position; on success the reader stands just
// after it (what follows is not looked at).
[[nodiscard]] bool read_store(json::Reader& reader, Store& out);

// Where history and bookmarks live: in the main database while it is open
// (the file then carries them empty), else in the file itself.
enum class HistoryPlace { store_file, main_database };

// The text of "store.json" for the record: the session always empty and
// history and bookmarks empty when they live in the database.
[[nodiscard]] std::string store_file_text(const Store& store, HistoryPlace place);

// Reads and parses a store file. A missing file gives nothing silently; an
// unreadable or damaged one gives nothing with an ERROR log line.
[[nodiscard]] std::optional<Store> read_store_file(const std::filesystem::path& path);

enum class SaveOutcome { unchanged, written, written_directly, failed };

// Writes the record into `dir`/store.json: skipped when the file already
// holds exactly the new text, else atomically (temporary file, flush,
// rename), with a direct write as the fallback. Failures are logged; the
// record is not changed.
SaveOutcome save_store_file(const Store& store, const std::filesystem::path& dir,
                            std::string_view profile_id, HistoryPlace place);

// save_store_file into the folder of `profile_id`.
SaveOutcome save_profile_store(const Store& store, std::string_view profile_id, HistoryPlace place);

// save_profile_store for the running profile.
SaveOutcome save_current_store(const Store& store, HistoryPlace place);

struct LoadedStore {
  enum class Source { file, backup, fresh };
  Store store;
  Source source = Source::fresh;
  // The status line's notice when "store.json" was damaged.
  std::optional<std::string> notice;
};

// "store.json" of `dir`, else its backup copy "store.json.bak", else the
// default record. Only a file that reads as the record and carries its
// `version` counts: a good one is copied over the backup first, so the
// backup always holds the last file that really was a store file. A damaged
// one (unreadable, too large, not a regular file, not the record) is renamed
// to "store.json.broken" (numbered when one exists) with one ERROR line
// naming the copy, before anything can be written over it.
[[nodiscard]] LoadedStore load_store_with_backup(const std::filesystem::path& dir, std::string_view profile_id);

}  // namespace lumra::storage
