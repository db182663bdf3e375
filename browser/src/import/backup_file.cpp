/*
 * Writes the user's data into a backup and brings one back into the store. make_backup fills the
 * sections chosen in the settings, and read_backup_file checks and parses a file into the same
 * type. On restore a section that is absent leaves its part of the store alone; a present one
 * replaces it or is merged into it, and adds a line to `parts` for restore_status. The tab lists
 * must go through bound_file_tabs first, because the functions that apply them do not check
 * addresses.
 */
#include "import/backup_file.hpp"

#include <algorithm>
#include <ranges>
#include <string_view>
#include <unordered_set>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "import/merge_index.hpp"
#include "import/profile_reader.hpp"
#include "settings/sanitize.hpp"
#include "storage/normalize.hpp"
#include "storage/normalize_inputs.hpp"

namespace lumra::import {

namespace {

// Replacing gives "закладки: 12", merging gives "закладки: +3", where the number counts only what
// was added.
std::string count_part(std::string_view name, bool replace, std::size_t n) {
  return std::string(name) + (replace ? ": " : ": +") + std::to_string(n);
}

// Copies the bookmarks or history entries whose address is acceptable from a file, with titles
// capped in the copy. The backup itself is not changed, and refused entries are missing from the
// counts.
template <class Entry>
std::vector<Entry> file_entries(const std::vector<Entry>& list) {
  std::vector<Entry> out;
  out.reserve(list.size());
  for (const auto& e : list) {
    if (!is_file_entry_address(e.url)) continue;
    out.push_back(e);
    cap_entry_title(out.back());
  }
  return out;
}

// Each tab is compared with the growing list, so a repeat within `from` is dropped too. The two
// lists must be different objects, since the loop walks one while the other grows.
void merge_tabs(std::vector<storage::SessionTab>& into, const std::vector<storage::SessionTab>& from) {
  for (const auto& tab : from) {
    if (std::ranges::find(into, tab.url, &storage::SessionTab::url) == into.end()) into.push_back(tab);
  }
}

}  // namespace

// Ties each field to its key in the file's text for both writing and parsing, so renaming a key
// changes the file format. The record is built once, on first use.
const json::Record<Backup>& json_record(json::Tag<Backup>) {
  static const json::Record<Backup> record{"Backup", {
      json::field("app", &Backup::app),
      json::field("version", &Backup::version),
      json::field("created", &Backup::created),
      json::field("bookmarks", &Backup::bookmarks),
      json::field("settings", &Backup::settings),
      json::field("history", &Backup::history),
      json::field("session", &Backup::session),
      json::field("workspaces", &Backup::workspaces),
      json::field("saved_sets", &Backup::saved_sets),
  }};
  return record;
}

std::optional<Backup> make_backup(const storage::Store& store, std::uint64_t created) {
  const settings::Settings& s = store.settings;
  Backup b{"LUMRA", 3, created};
  if (s.backup_bookmarks) b.bookmarks = store.bookmarks;
  if (s.backup_settings) {
    b.settings = s;
    // Cleared in the copy only; the store keeps its key. settings_from_file relies on an empty key
    // to recognize a file that brings none.
    b.settings->ai_key.clear();
  }
  if (s.backup_history) b.history = store.history;
  if (s.backup_session) b.session = store.session;
  if (s.backup_spaces) b.workspaces = store.workspaces;
  if (s.backup_sets) b.saved_sets = store.saved_sets;
  // With every section switched off there is nothing worth writing, and the caller gets no backup.
  if (!b.carries_anything()) return std::nullopt;
  return b;
}

std::string backup_text(const Backup& backup) { return json::to_text(backup); }

std::expected<Backup, std::string> parse_backup(std::string_view text) { return json::parse<Backup>(text); }

std::expected<Backup, std::string> read_backup_file(const std::filesystem::path& path) {
  // The size limit applies while reading, before any parsing. Text that is not UTF-8 is then
  // refused with its own message.
  auto text = base::read_file(path, kBackupFileMaxBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!base::is_valid_utf8(*text)) return std::unexpected(std::string("файл не в UTF-8"));
  auto file = parse_backup(*text);
  if (!file) return std::unexpected("это не файл LUMRA: " + file.error());
  return std::move(*file);
}

// Only ASCII letters are compared without regard to case: "Work" equals "work", but Cyrillic names
// must match in case.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && base::to_ascii_lower(a) == base::to_ascii_lower(b);
}

void apply_bookmarks_and_history(storage::Store& store, const Backup& file, bool replace,
                                 std::vector<std::string>& parts) {
  if (file.bookmarks) {
    const std::vector<storage::Bookmark> incoming = file_entries(*file.bookmarks);
    if (replace) {
      // A section that is present but empty, or whose entries were all refused, empties the
      // store's list here.
      store.bookmarks = incoming;
      parts.push_back(count_part("закладки", true, incoming.size()));
    } else {
      // Holds views of addresses in both the store and `incoming`, so neither list may change
      // while it is in use. It also catches repeats within the file.
      std::unordered_set<std::string_view> held;
      held.reserve(store.bookmarks.size() + incoming.size());
      for (const auto& b : store.bookmarks) held.insert(b.url);
      std::vector<storage::Bookmark> fresh;
      for (const auto& b : incoming) {
        if (held.insert(b.url).second) fresh.push_back(b);
      }
      // Appended only now: the set's views look into the store's own entries.
      held.clear();
      const std::size_t added = fresh.size();
      store.bookmarks.insert(store.bookmarks.end(), std::make_move_iterator(fresh.begin()),
                             std::make_move_iterator(fresh.end()));
      parts.push_back(count_part("закладки", false, added));
    }
  }
  if (file.history) {
    const std::vector<storage::HistoryEntry> incoming = file_entries(*file.history);
    if (replace) {
      store.history = incoming;
      parts.push_back(count_part("история", true, incoming.size()));
    } else {
      // A visit is identified by address and time together, so two visits to one page at different
      // times are both kept.
      VisitSet held;
      held.reserve(store.history.size() + incoming.size());
      for (const auto& e : store.history) held.emplace(e.url, e.ts);
      std::vector<storage::HistoryEntry> fresh;
      for (const auto& h : incoming) {
        if (held.emplace(h.url, h.ts).second) fresh.push_back(h);
      }
      held.clear();
      const std::size_t added = fresh.size();
      store.history.insert(store.history.end(), std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
      parts.push_back(count_part("история", false, added));
    }
    // Runs after either mode and covers the store's own entries too. Sorting comes last because
    // merged visits were appended at the end, whatever their time.
    std::erase_if(store.history, [](const auto& e) { return e.url.empty(); });
    sort_and_cap_history(store.history);
  }
}

void apply_spaces_and_sets(storage::Store& store, const Backup& file, bool replace, std::vector<std::string>& parts) {
  if (file.workspaces) {
    if (replace) {
      store.workspaces = *file.workspaces;
      // The active choice referred to the list that has just been replaced.
      store.workspace_active.reset();
      parts.push_back(count_part("пространства", true, file.workspaces->size()));
    } else {
      // New spaces get numbers above the highest one in use, as the file's own ids may collide
      // with the store's. With ids 1 and 4 present, two added spaces become 5 and 6; an empty
      // store starts at 1.
      std::uint64_t next = 1;
      for (const auto& w : store.workspaces) next = std::max(next, w.id + 1);
      std::size_t added = 0;
      for (const auto& w : *file.workspaces) {
        // The search includes spaces added earlier in this loop, so two spaces of the same name in
        // the file end up as one.
        auto found = std::ranges::find_if(store.workspaces, [&](const auto& own) { return same_name(own.name, w.name); });
        if (found != store.workspaces.end()) {
          // Only the tabs are merged; the store's space keeps its id and other fields, and is not
          // counted as added.
          merge_tabs(found->tabs, w.tabs);
          continue;
        }
        storage::Workspace copy = w;
        copy.id = next++;
        store.workspaces.push_back(std::move(copy));
        ++added;
      }
      parts.push_back(count_part("пространства", false, added));
    }
  }
  if (file.saved_sets) {
    if (replace) {
      store.saved_sets = *file.saved_sets;
      parts.push_back(count_part("наборы вкладок", true, file.saved_sets->size()));
    } else {
      std::size_t added = 0;
      for (const auto& set : *file.saved_sets) {
        // Matched by name like the spaces above, but a new set is copied as it is, without
        // renumbering.
        auto found = std::ranges::find_if(store.saved_sets, [&](const auto& own) { return same_name(own.name, set.name); });
        if (found != store.saved_sets.end()) {
          merge_tabs(found->tabs, set.tabs);
          continue;
        }
        store.saved_sets.push_back(set);
        ++added;
      }
      parts.push_back(count_part("наборы вкладок", false, added));
    }
  }
}

settings::Settings settings_from_file(const settings::Settings& current, const settings::Settings& file,
                                      bool& kept_paths) {
  settings::Settings next = file;
  // The stored key belongs to the endpoint it was given for: a file that
  // brings no key of its own (exports never carry one) cannot send it
  // elsewhere, so the endpoint and model stay with it.
  if (next.ai_key.empty()) {
    next.ai_key = current.ai_key;
    next.ai_endpoint = current.ai_endpoint;
    next.ai_model_custom = current.ai_model_custom;
  }
  next.translate_lang = storage::normalize_lang_code(next.translate_lang);
  // Compared before the two paths are overwritten below; afterwards they would always be equal and
  // the caller could not learn that the file's choice was dropped.
  kept_paths = next.vpn_tor_path != current.vpn_tor_path || next.sync_folder != current.sync_folder;
  // A program to run and a folder to write into are this machine's: a file
  // from elsewhere does not choose them.
  next.vpn_tor_path = current.vpn_tor_path;
  next.sync_folder = current.sync_folder;
  // Comes last, so the check sees the final mix of file and local values.
  settings::sanitize_settings(next);
  return next;
}

// Adds tabs that are neither open nor already offered and returns how many. With a open, b offered
// and a, b, c, c in the file, only one c is added and the result is 1.
std::size_t merge_session(std::vector<storage::SessionTab>& offered, const std::vector<storage::SessionTab>& open,
                          const std::vector<storage::SessionTab>& tabs) {
  std::size_t added = 0;
  for (const auto& tab : tabs) {
    if (std::ranges::find(open, tab.url, &storage::SessionTab::url) != open.end()) continue;
    if (std::ranges::find(offered, tab.url, &storage::SessionTab::url) != offered.end()) continue;
    offered.push_back(tab);
    ++added;
  }
  return added;
}

void bound_file_tabs(Backup& file) {
  auto bound = [](std::vector<storage::SessionTab>& tabs) {
    // Unacceptable addresses are removed first, so bound_tabs works only on tabs that may stay.
    std::erase_if(tabs, [](const storage::SessionTab& tab) { return !is_file_entry_address(tab.url); });
    storage::bound_tabs(tabs);
  };
  if (file.session) bound(*file.session);
  if (file.workspaces) {
    for (auto& space : *file.workspaces) bound(space.tabs);
  }
  if (file.saved_sets) {
    for (auto& set : *file.saved_sets) bound(set.tabs);
  }
}

std::string restore_status(const std::vector<std::string>& parts) {
  if (parts.empty()) return "В копии не было отмеченных данных.";
  std::string text = "Восстановлено: ";
  // The separator goes before every part but the first: "Восстановлено: закладки: +2, история:
  // +5."
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text + ".";
}

}  // namespace lumra::import
