/*
 * Ties the stored list elements to their JSON member names. Each json_record overload builds one
 * static table on its first call and returns a reference to it, and the generic json::read and
 * json::write find that table through the element type. SavedSet and Workspace contain SessionTab
 * lists, so a change to the tab table changes their JSON too. The strings in the tables are the
 * file format: renaming one stops existing files from supplying that member.
 */
#include "storage/records.hpp"

#include <cmath>

namespace lumra::storage {

namespace {

// A tab's float members must hold finite numbers: null would make the whole
// file unreadable, so a non-finite value is written as the member's default.
// Reading stays strict.
template <double Default>
struct FiniteF64 {
  static std::string_view expecting() { return "f64"; }
  static bool read(json::Reader& r, double& out) { return r.read_f64(out); }
  // A scroll_y of NaN is written as 0.0 and an infinite split_ratio as 0.5, while finite values
  // pass unchanged. The Default given in the table has to match the member's initialiser in the
  // struct.
  static void write(json::Emitter& e, double v, json::Names) { e.f64(std::isfinite(v) ? v : Default); }
};

}  // namespace

// The order of the fields is the order of printing, and also the order in which a tab given as a
// JSON array is taken apart. A member inserted in the middle would shift the later ones in such
// arrays, so new members belong at the end.
const json::Record<SessionTab>& json_record(json::Tag<SessionTab>) {
  static const json::Record<SessionTab> record{"SessionTab", {
      json::field("url", &SessionTab::url),
      json::field("title", &SessionTab::title),
      json::field("pinned", &SessionTab::pinned),
      json::field("group", &SessionTab::group),
      json::field<FiniteF64<0.0>>("scroll_x", &SessionTab::scroll_x),
      json::field<FiniteF64<0.0>>("scroll_y", &SessionTab::scroll_y),
      json::field("nav_history", &SessionTab::nav_history),
      json::field("nav_pos", &SessionTab::nav_pos),
      json::field("favicon", &SessionTab::favicon),
      json::field("split_url", &SessionTab::split_url),
      json::field("split_title", &SessionTab::split_title),
      json::field("split_flipped", &SessionTab::split_flipped),
      json::field<FiniteF64<0.5>>("split_ratio", &SessionTab::split_ratio),
  }};
  return record;
}

// An entry without one of these members fails, and since a list is read whole or not at all, one
// such entry makes the entire history list fail.
const json::Record<HistoryEntry>& json_record(json::Tag<HistoryEntry>) {
  static const json::Record<HistoryEntry> record{"HistoryEntry", {
      json::field("url", &HistoryEntry::url, {.required = true}),
      json::field("title", &HistoryEntry::title, {.required = true}),
      json::field("ts", &HistoryEntry::ts, {.required = true}),
  }};
  return record;
}

// As with history, a bookmark of just {"url": "a"} is an error for the whole list, whereas an
// empty title that is present is accepted.
const json::Record<Bookmark>& json_record(json::Tag<Bookmark>) {
  static const json::Record<Bookmark> record{"Bookmark", {
      json::field("url", &Bookmark::url, {.required = true}),
      json::field("title", &Bookmark::title, {.required = true}),
  }};
  return record;
}

// Nothing here is marked required, so a set without "created" does not fail for that reason.
const json::Record<SavedSet>& json_record(json::Tag<SavedSet>) {
  static const json::Record<SavedSet> record{"SavedSet", {
      json::field("name", &SavedSet::name),
      json::field("tabs", &SavedSet::tabs),
      json::field("created", &SavedSet::created),
  }};
  return record;
}

// `active` is not compared with the number of tabs: 7 beside two tabs is read without complaint,
// so code that uses it as an index has to check the range itself.
const json::Record<Workspace>& json_record(json::Tag<Workspace>) {
  static const json::Record<Workspace> record{"Workspace", {
      json::field("id", &Workspace::id),
      json::field("name", &Workspace::name),
      json::field("icon", &Workspace::icon),
      json::field("tabs", &Workspace::tabs),
      json::field("active", &Workspace::active),
  }};
  return record;
}

// `perms` is an optional byte, which keeps a rule that holds no permission value distinct from one
// that holds 0, where no bit is set.
const json::Record<SiteRule>& json_record(json::Tag<SiteRule>) {
  static const json::Record<SiteRule> record{"SiteRule", {
      json::field("host", &SiteRule::host),
      json::field("protection", &SiteRule::protection),
      json::field("youtube", &SiteRule::youtube),
      json::field("perms", &SiteRule::perms),
  }};
  return record;
}

// `role` is plain text and is not matched against a set of known roles when read.
const json::Record<AiMessage>& json_record(json::Tag<AiMessage>) {
  static const json::Record<AiMessage> record{"AiMessage", {
      json::field("role", &AiMessage::role),
      json::field("content", &AiMessage::content),
  }};
  return record;
}

// The title comes first here and the address second, the reverse of Bookmark, so the array forms
// of the two are not interchangeable.
const json::Record<Shortcut>& json_record(json::Tag<Shortcut>) {
  static const json::Record<Shortcut> record{"Shortcut", {
      json::field("title", &Shortcut::title),
      json::field("url", &Shortcut::url),
  }};
  return record;
}

// Despite the singular names of some of these readers, each takes a whole JSON array. The vector's
// element type alone selects the table.
bool read_session_tab(json::Reader& r, std::vector<SessionTab>& out) { return json::read(r, out); }
bool read_history_entry(json::Reader& r, std::vector<HistoryEntry>& out) { return json::read(r, out); }
bool read_bookmark(json::Reader& r, std::vector<Bookmark>& out) { return json::read(r, out); }
bool read_saved_set(json::Reader& r, std::vector<SavedSet>& out) { return json::read(r, out); }
bool read_workspace(json::Reader& r, std::vector<Workspace>& out) { return json::read(r, out); }
bool read_site_rules(json::Reader& r, std::vector<SiteRule>& out) { return json::read(r, out); }
bool read_ai_messages(json::Reader& r, std::vector<AiMessage>& out) { return json::read(r, out); }
bool read_shortcuts(json::Reader& r, std::vector<Shortcut>& out) { return json::read(r, out); }
// ThemeProfile belongs to the settings namespace, so its members are not described by the tables
// above.
bool read_theme_profiles(json::Reader& r, std::vector<settings::ThemeProfile>& out) {
  return json::read(r, out);
}

// The writers report no failure. Tabs pass through FiniteF64 here, and equally when they are
// nested in saved sets or workspaces.
void write_session_tabs(json::Emitter& e, const std::vector<SessionTab>& tabs) { json::write(e, tabs); }
void write_history_entries(json::Emitter& e, const std::vector<HistoryEntry>& entries) {
  json::write(e, entries);
}
void write_bookmarks(json::Emitter& e, const std::vector<Bookmark>& bookmarks) { json::write(e, bookmarks); }
void write_saved_sets(json::Emitter& e, const std::vector<SavedSet>& sets) { json::write(e, sets); }
void write_workspaces(json::Emitter& e, const std::vector<Workspace>& workspaces) {
  json::write(e, workspaces);
}

}  // namespace lumra::storage
