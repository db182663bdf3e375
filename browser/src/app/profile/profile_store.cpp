/*
 * Forwards the runtime core's profile calls to the storage layer, narrowing some results on the
 * way: renaming passes on just the status, and saving returns nothing. The one piece of logic of
 * its own is merge_profile_colors, which first reads the profile list to see whether a colour is
 * missing and then makes the change through the locked update.
 */
#include "app/profile/profile_store.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/data_dir.hpp"
#include "storage/profiles_update.hpp"
#include "storage/history.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/run_end.hpp"

namespace lumra::app::profile_store {
namespace {

// '#' and six hex digits in either case: "#1a2B3c" passes, "#fff" fails on its length.
bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1))
    if (!base::is_ascii_hex_digit(c)) return false;
  return true;
}

}  // namespace

storage::ProfileLoad load_profile_store(const std::string& profile_id) { return storage::load_profile_store(profile_id); }

void finish_profile_run() { storage::finish_profile_run(); }

std::optional<std::string> record_history_visit(storage::Store& store, const std::string& url,
                                                const std::string& title) {
  return storage::record_history_visit(store, url, title);
}

std::optional<std::string> rename_last_history_entry(storage::Store& store, const std::string& tab_url,
                                                     const std::string& title, bool private_tab) {
  return storage::rename_last_history_entry(store, tab_url, title, private_tab).status;
}

std::vector<storage::ProfileEntry> list_profiles() { return storage::list_profiles(); }

storage::ProfileEntry guest_profile_entry() {
  return {"guest", storage::profile_display_name("guest"), storage::profile_color("guest"), false};
}

void merge_profile_colors(const storage::Store& store) {
  // Uses the same two conditions as the update below. If they differed, the early return could
  // skip a colour the update would add, or the file could be rewritten for nothing.
  const auto missing = [&](const storage::ProfilesMeta& meta) {
    return std::ranges::any_of(store.profile_colors, [&](const auto& entry) {
      return is_hex_color(entry.second) && !meta.colors.contains(entry.first);
    });
  };
  const auto current = storage::read_profiles_meta_strict(storage::resolve_data_dir());
  if (!current) {
    // A damaged list stays where it is, as for the profile commands; the
    // reader logs that once.
    (void)storage::load_profiles_meta();
    return;
  }
  // Most starts have nothing to add; those leave the file unwritten.
  if (!missing(*current)) return;
  // Under the lock the profile commands take, read again there.
  auto merged = storage::update_profiles_meta(storage::resolve_data_dir(), [&](storage::ProfilesMeta& meta) {
    for (const auto& [id, color] : store.profile_colors) {
      // Tested again for each id because another window may have stored a colour between the first
      // read and the lock; that colour is kept.
      if (is_hex_color(color) && !meta.colors.contains(id)) meta.colors[id] = color;
    }
  });
  if (!merged) log_warn("цвета профилей не перенесены в profiles.json: " + merged.error());
}

void save_store(const storage::Store& store) { (void)storage::save_current_store_tracked(store); }

}  // namespace lumra::app::profile_store
