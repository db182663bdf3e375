#include "app/profile/profile_store.hpp"

#include "base/text.hpp"
#include "storage/history.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/run_end.hpp"

namespace lumra::app::profile_store {
namespace {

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
  storage::ProfilesMeta meta = storage::load_profiles_meta();
  bool added = false;
  for (const auto& [id, color] : store.profile_colors) {
    if (!is_hex_color(color) || meta.colors.contains(id)) continue;
    meta.colors[id] = color;
    added = true;
  }
  if (added) storage::save_profiles_meta(meta);
}

void save_store(const storage::Store& store) { (void)storage::save_current_store_tracked(store); }

}  // namespace lumra::app::profile_store
