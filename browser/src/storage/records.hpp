#pragma once

// The element records of the profile's lists: open tabs, history entries,
// bookmarks, saved tab sets, workspaces, per-site rules, AI chat messages and
// new-tab shortcuts. Plain values; the readers check JSON types only, the
// store normalisation and the features deal with the content.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "settings/theme_profile.hpp"

namespace lumra::storage {

struct SessionTab {
  std::string url{};
  std::string title{};
  bool pinned = false;
  std::string group{};
  double scroll_x = 0.0;
  double scroll_y = 0.0;
  std::vector<std::string> nav_history{};
  std::uint64_t nav_pos = 0;
  std::string favicon{};
  std::string split_url{};
  std::string split_title{};
  bool split_flipped = false;
  double split_ratio = 0.5;

  friend bool operator==(const SessionTab&, const SessionTab&) = default;
};

// Every member is required when read.
struct HistoryEntry {
  std::string url{};
  std::string title{};
  std::uint64_t ts = 0;  // Unix seconds of the visit

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// Every member is required when read.
struct Bookmark {
  std::string url{};
  std::string title{};

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

struct SavedSet {
  std::string name{};
  std::vector<SessionTab> tabs{};
  std::uint64_t created = 0;  // Unix seconds

  friend bool operator==(const SavedSet&, const SavedSet&) = default;
};

struct Workspace {
  std::uint64_t id = 0;
  std::string name{};
  std::string icon{};
  std::vector<SessionTab> tabs{};
  std::uint64_t active = 0;

  friend bool operator==(const Workspace&, const Workspace&) = default;
};

struct SiteRule {
  std::string host{};
  bool protection = true;
  bool youtube = true;
  // Permission bits: 1 notifications, 2 location, 4 camera, 8 microphone.
  std::optional<std::uint8_t> perms{};

  friend bool operator==(const SiteRule&, const SiteRule&) = default;
};

struct AiMessage {
  std::string role{};
  std::string content{};

  friend bool operator==(const AiMessage&, const AiMessage&) = default;
};

struct Shortcut {
  std::string title{};
  std::string url{};

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Declared records: json::read / json::write / json::parse work on each and
// on lists of them. A record is read from an object or an array of its
// members; the writer prints every member in declaration order.
const json::Record<SessionTab>& json_record(json::Tag<SessionTab>);
const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>);
const json::Record<Bookmark>& json_record(json::Tag<Bookmark>);
const json::Record<SavedSet>& json_record(json::Tag<SavedSet>);
const json::Record<Workspace>& json_record(json::Tag<Workspace>);
const json::Record<SiteRule>& json_record(json::Tag<SiteRule>);
const json::Record<AiMessage>& json_record(json::Tag<AiMessage>);
const json::Record<Shortcut>& json_record(json::Tag<Shortcut>);

// List readers: the whole array or nothing (`out` untouched on failure, the
// reader holding the first error).
[[nodiscard]] bool read_session_tab(json::Reader& r, std::vector<SessionTab>& out);
[[nodiscard]] bool read_history_entry(json::Reader& r, std::vector<HistoryEntry>& out);
[[nodiscard]] bool read_bookmark(json::Reader& r, std::vector<Bookmark>& out);
[[nodiscard]] bool read_saved_set(json::Reader& r, std::vector<SavedSet>& out);
[[nodiscard]] bool read_workspace(json::Reader& r, std::vector<Workspace>& out);
[[nodiscard]] bool read_site_rules(json::Reader& r, std::vector<SiteRule>& out);
[[nodiscard]] bool read_ai_messages(json::Reader& r, std::vector<AiMessage>& out);
[[nodiscard]] bool read_shortcuts(json::Reader& r, std::vector<Shortcut>& out);
[[nodiscard]] bool read_theme_profiles(json::Reader& r, std::vector<settings::ThemeProfile>& out);

// List writers.
void write_session_tabs(json::Emitter& e, const std::vector<SessionTab>& tabs);
void write_history_entries(json::Emitter& e, const std::vector<HistoryEntry>& entries);
void write_bookmarks(json::Emitter& e, const std::vector<Bookmark>& bookmarks);
void write_saved_sets(json::Emitter& e, const std::vector<SavedSet>& sets);
void write_workspaces(json::Emitter& e, const std::vector<Workspace>& workspaces);

}  // namespace lumra::storage
