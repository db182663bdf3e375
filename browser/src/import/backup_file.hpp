#pragma once

// The backup file: chosen parts of a profile (bookmarks, settings, history,
// the saved session, workspaces, saved tab sets) as one JSON document, and
// the rules that bring a file's lists back by merging or replacing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "settings/settings.hpp"
#include "settings/settings_json.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace lumra::import {

struct Backup {
  std::string app{};
  std::uint32_t version = 0;
  std::uint64_t created = 0;
  std::optional<std::vector<storage::Bookmark>> bookmarks{};
  std::optional<settings::Settings> settings{};
  std::optional<std::vector<storage::HistoryEntry>> history{};
  std::optional<std::vector<storage::SessionTab>> session{};
  std::optional<std::vector<storage::Workspace>> workspaces{};
  std::optional<std::vector<storage::SavedSet>> saved_sets{};

  [[nodiscard]] bool carries_anything() const {
    return bookmarks || settings || history || session || workspaces || saved_sets;
  }
  friend bool operator==(const Backup&, const Backup&) = default;
};

const json::Record<Backup>& json_record(json::Tag<Backup>);

// The file of the export: the sections the six switches choose (the AI key
// left out); nothing when no section is chosen.
[[nodiscard]] std::optional<Backup> make_backup(const storage::Store& store, std::uint64_t created);
[[nodiscard]] std::string backup_text(const Backup& backup);

// The file's text as a backup, or the reader's fault with its place.
[[nodiscard]] std::expected<Backup, std::string> parse_backup(std::string_view text);

// A backup of a large history stays well below this; a larger file is not
// read at all.
inline constexpr std::size_t kBackupFileMaxBytes = std::size_t{128} << 20;

// The file at `path` as a backup; the failure as a Russian text ("файл не в
// UTF-8", "это не файл LUMRA: ...").
[[nodiscard]] std::expected<Backup, std::string> read_backup_file(const std::filesystem::path& path);

// Same name: equal after folding ASCII capitals only.
[[nodiscard]] bool same_name(std::string_view a, std::string_view b);

// Applies the file's bookmarks and history, then (after the caller's
// database rewrite) its workspaces and saved sets; each present section
// adds its part of the status line. Entries whose address is not a web or
// file address stay out.
void apply_bookmarks_and_history(storage::Store& store, const Backup& file, bool replace, std::vector<std::string>& parts);
void apply_spaces_and_sets(storage::Store& store, const Backup& file, bool replace, std::vector<std::string>& parts);

// The settings a file brings, made safe to use: sanitised, the AI key kept
// with its endpoint and model when the file has no key, the language code
// checked, and the paths that
// point into this machine (the Tor program, the sync folder) kept as they
// are. `kept_paths` tells whether the file wanted other paths.
[[nodiscard]] settings::Settings settings_from_file(const settings::Settings& current, const settings::Settings& file,
                                                   bool& kept_paths);

// Appends to `offered` the file's tabs whose address neither `open` nor
// `offered` holds; the count.
std::size_t merge_session(std::vector<storage::SessionTab>& offered, const std::vector<storage::SessionTab>& open,
                          const std::vector<storage::SessionTab>& tabs);

// The file's tabs (session, workspaces, saved sets) bounded as the store's
// own are at load, and only those with an address history would take: a
// tab text of a whole file would stall every push and grow the store past
// what its reader accepts.
void bound_file_tabs(Backup& file);

[[nodiscard]] std::string restore_status(const std::vector<std::string>& parts);

}  // namespace lumra::import
