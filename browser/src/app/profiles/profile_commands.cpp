/*
 * Implements opening, adding, editing and deleting profiles and starting the guest mode, with
 * everything outside reached through ProfilesHost. A command checks its input, changes
 * profiles.json through the locked update, brings folder, Store and panel into line, and ends with
 * a status and a push. Profiles open in a new process started with arguments, never in the running
 * one. Input that cannot be used, such as an empty name or an invalid id, ends a command silently,
 * while refusals and failures are reported.
 */
#include "app/profiles/profile_commands.hpp"

#include <algorithm>
#include <system_error>

#include "base/text.hpp"
#include "settings/sanitize.hpp"
#include "storage/profile_paths.hpp"
#include "storage/profiles_update.hpp"

namespace lumra::app::profiles {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameChars = 40;
constexpr const char* kGuestRefusal = "В гостевом режиме профили недоступны.";

std::string in_quotes(std::string_view name) { return "«" + std::string(name) + "»"; }

// Ends a command with a message; returning void lets callers write `return report(...)`.
void report(ProfilesHost& host, std::string text) {
  host.set_status(std::move(text));
  host.push();
}

// The id becomes part of a path unchecked, so it must come from unique_profile_id or have passed
// is_valid_profile_id before this is called.
fs::path folder_of(ProfilesHost& host, std::string_view id) {
  return host.data_dir() / storage::kProfilesFolder / std::string(id);
}

// The name the panel showed last, else the one the data directory gives.
std::string display_name(ProfilesHost& host, std::string_view id) {
  for (const auto& row : host.panel().list)
    if (row.id == id) return row.name;
  return storage::profile_display_name(host.data_dir(), id);
}

std::string meta_failure(const std::string& error) { return "Не удалось сохранить список профилей: " + error; }

// Returned as a set so that comparing two results does not depend on the order of the rows.
std::set<std::string> running_ids(ProfilesHost& host) {
  const auto ids = storage::profile_in_use_states(host.panel().list, host.running_id(), host.is_guest(),
                                                  [&](const std::string& id) { return host.is_running(id); });
  return {ids.begin(), ids.end()};
}

}  // namespace

// A guest window gets one fixed row and no marks, without reading the profile list. Otherwise the
// rows are replaced first, because the marks are computed from them.
void profiles_panel_list(ProfilesHost& host) {
  if (host.is_guest()) {
    const std::string guest(storage::kGuestProfile);
    host.panel().list = {{guest, std::string(storage::kGuestProfileName), std::string(storage::kGuestColor), false}};
    host.panel().running.clear();
    return;
  }
  host.panel().list = storage::list_profiles(host.data_dir());
  (void)profile_in_use_states(host);
}

// True when the marks changed, which tells the caller whether a push is worthwhile. The panel's
// list must already be filled.
bool profile_in_use_states(ProfilesHost& host) {
  std::set<std::string> next = running_ids(host);
  if (next == host.panel().running) return false;
  host.panel().running = std::move(next);
  return true;
}

void open_profile(ProfilesHost& host, std::string_view id) {
  if (!storage::is_valid_profile_id(id)) return;
  if (id == host.running_id()) return report(host, "Этот профиль уже открыт в текущем окне.");
  // When no copy can be started at all the result is empty and the old status stays; the marks are
  // refreshed and pushed in either case.
  if (auto started = host.start_self({"--profile", std::string(id)})) {
    host.set_status(*started ? "Профиль " + in_quotes(display_name(host, id)) + " открыт."
                             : "Не удалось открыть профиль: " + started->error());
  }
  (void)profile_in_use_states(host);
  host.push();
}

void add_profile(ProfilesHost& host, std::string_view typed, const std::optional<std::string>& color) {
  if (host.is_guest()) return report(host, kGuestRefusal);
  // Trimmed before it is cut, so leading spaces do not use up the 40.
  const std::string name(base::utf8_prefix(base::trim(typed), kNameChars));
  if (name.empty()) return;
  // The id is settled before anything is written, since the names entry, the folder and the start
  // argument all use it.
  const std::string id = storage::unique_profile_id(host.data_dir(), storage::slugify_profile_name(name));
  const std::string chosen =
      color && settings::is_hex_color(*color) ? *color : storage::profile_color(id);
  // The names file first: when it cannot be changed no folder is left behind.
  auto updated = storage::update_profiles_meta(host.data_dir(), [&](storage::ProfilesMeta& meta) {
    meta.names[id] = name;
    meta.colors[id] = chosen;
  });
  if (!updated) return report(host, meta_failure(updated.error()));
  std::error_code ec;
  fs::create_directories(folder_of(host, id), ec);
  const auto started = host.start_self({"--profile", id});
  // An empty result and a failed start share the second text: the profile is kept either way and
  // can be opened from the menu.
  host.set_status(started && *started ? "Профиль " + in_quotes(name) + " создан и открыт в новом окне."
                                      : "Профиль " + in_quotes(name) + " создан. Откройте его в меню профиля.");
  profiles_panel_list(host);
  host.push();
}

void edit_profile(ProfilesHost& host, std::string_view id, std::string_view typed,
                  const std::optional<std::string>& color) {
  if (host.is_guest()) return report(host, kGuestRefusal);
  const std::string name(base::utf8_prefix(base::trim(typed), kNameChars));
  if (name.empty() || !storage::is_valid_profile_id(id)) return;
  const std::string key(id);
  // A missing or malformed colour leaves the stored one as it is; the new name is still saved.
  const bool recolour = color && settings::is_hex_color(*color);
  auto updated = storage::update_profiles_meta(host.data_dir(), [&](storage::ProfilesMeta& meta) {
    meta.names[key] = name;
    if (recolour) meta.colors[key] = *color;
  });
  if (!updated) return report(host, meta_failure(updated.error()));
  // Taken from the list as written, so the Store's copy also picks up a colour that was already
  // there when this edit brought none.
  if (auto it = updated->colors.find(key); it != updated->colors.end()) {
    host.store().profile_colors[key] = it->second;
    host.save_store();
  }
  host.set_status("Профиль " + in_quotes(name) + " обновлён.");
  profiles_panel_list(host);
  host.push();
}

// The order matters: all refusals come first, then the check that the names file is readable, then
// the folder, and the list entry last. If removing the folder fails, the profile is still listed
// and the deletion can be repeated.
void delete_profile(ProfilesHost& host, std::string_view id) {
  if (host.is_guest()) return report(host, kGuestRefusal);
  // The default profile, the guest and the profile of this window cannot be deleted; these cases
  // return without a message.
  if (!storage::is_valid_profile_id(id) || id == storage::kDefaultProfile || id == storage::kGuestProfile ||
      id == host.running_id()) {
    return;
  }
  const std::string key(id);
  // Fetched before the names entry is erased, because the final status still needs the chosen
  // name.
  const std::string shown = display_name(host, id);
  if (host.is_running(key)) {
    return report(host, "Профиль " + in_quotes(shown) + " открыт в другом окне. Закройте его и повторите.");
  }
  // A names file that cannot be changed stops the deletion before any data goes.
  if (auto meta = storage::read_profiles_meta_strict(host.data_dir()); !meta) {
    return report(host, meta_failure(meta.error()));
  }
  const fs::path folder = folder_of(host, id);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is missing still counts as
  // present and is removed. A profile without a folder skips this step and just loses its entry.
  if (fs::exists(fs::symlink_status(folder, ec))) {
    fs::remove_all(folder, ec);
    if (ec) return report(host, "Не удалось удалить профиль " + in_quotes(shown) + ": " + ec.message());
  }
  auto updated = storage::update_profiles_meta(host.data_dir(), [&](storage::ProfilesMeta& meta) {
    meta.names.erase(key);
    meta.colors.erase(key);
  });
  if (!updated) return report(host, meta_failure(updated.error()));
  // Left in the Store, a valid colour would be copied back into profiles.json by the next
  // merge_profile_colors, as the file no longer has one for this id.
  host.store().profile_colors.erase(key);
  host.save_store();
  host.set_status("Профиль " + in_quotes(shown) + " удалён.");
  profiles_panel_list(host);
  host.push();
}

void open_guest(ProfilesHost& host) {
  if (host.is_guest()) return report(host, "Гостевой режим уже открыт в этом окне.");
  // As in open_profile, an empty result changes no status, and the push follows regardless.
  if (auto started = host.start_self({"--guest"})) {
    host.set_status(*started ? "Гостевой режим открыт в новом окне. Данные удалятся после его закрытия."
                             : "Не удалось открыть гостевой режим: " + started->error());
  }
  host.push();
}

}  // namespace lumra::app::profiles
