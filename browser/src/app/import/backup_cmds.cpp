#include <system_error>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/import/import_cmds.hpp"
#include "app/import_jobs.hpp"
#include "app/profile/profile_store.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/session/session.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/workspaces/workspaces.hpp"
#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "import/backup_file.hpp"
#include "storage/bookmarks.hpp"
#include "storage/history.hpp"
#include "storage/normalize.hpp"
#include "storage/profile_paths.hpp"
#include "storage/restore_journal.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"
#include "storage/main_db_slot.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace lumra::app::imports {
namespace fs = std::filesystem;

namespace {

const platform::system::FileFilter kJsonFilter{"LUMRA JSON", {"*.json"}};

void push(App& app) { chrome::sync_chrome_ui(app); }

void say(App& app, std::string text) {
  app.status = std::move(text);
  push(app);
}

std::expected<void, std::string> write_whole(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  return {};
}

void apply_settings(App& app, const settings::Settings& file, std::vector<std::string>& parts) {
  bool kept_paths = false;
  app.store.settings = import::settings_from_file(app.store.settings, file, kept_paths);
  settings_cmds::AppSettingsHost host(app);
  host.page_scripts();
  host.guard_flags();
  host.permission_bits();
  host.protection_push();
  host.window_colours();
  parts.push_back(kept_paths ? "настройки (пути к программе Tor и папке синхронизации оставлены прежними)"
                             : "настройки");
}

void replace_session(App& app, const std::vector<storage::SessionTab>& tabs_in_file) {
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  workspaces::close_all_tabs_silently(t);
  app.store.workspace_active.reset();
  if (!session::restore_tabs(t, tabs_in_file, 0)) (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
}

// The file as a backup with something to restore, or why not.
std::expected<import::Backup, std::string> read_backup(const fs::path& path) {
  auto file = import::read_backup_file(path);
  if (!file) return std::unexpected(file.error());
  if (!file->carries_anything()) return std::unexpected("в файле нет данных для восстановления");
  import::bound_file_tabs(*file);
  return file;
}

std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); }

// Why the file cannot be restored whole, judged on a copy before anything
// is changed: a store or session past what their readers accept would be
// written in part, or not at all, and every later save of the run with it.
std::optional<std::string> refusal_for_size(App& app, const import::Backup& file, bool replace) {
  const storage::HistoryPlace place = storage::history_place();
  std::vector<std::string> ignored;
  storage::Store projected;
  if (place == storage::HistoryPlace::store_file) {
    projected = app.store;
    import::apply_bookmarks_and_history(projected, file, replace, ignored);
  } else {
    // The database's lists are not in the file: they stay out of the copy.
    auto bookmarks = std::move(app.store.bookmarks);
    auto history = std::move(app.store.history);
    projected = app.store;
    app.store.bookmarks = std::move(bookmarks);
    app.store.history = std::move(history);
  }
  import::apply_spaces_and_sets(projected, file, replace, ignored);
  storage::normalize_store(projected);
  const std::size_t store_bytes = storage::store_file_text(projected, place).size();
  if (store_bytes > base::kStoreFileMaxBytes) {
    return "копия слишком велика: данные профиля заняли бы " + megabytes(store_bytes) + " МБ при пределе " +
           megabytes(base::kStoreFileMaxBytes) + " МБ. Ничего не изменено.";
  }
  if (file.session) {
    std::vector<storage::SessionTab> tabs = replace ? *file.session : session::snapshot_tabs(app.tabs).tabs;
    if (!replace) (void)import::merge_session(tabs, {}, *file.session);
    const std::size_t session_bytes = storage::session_file_text(tabs, 0).size();
    if (session_bytes > base::kSmallFileMaxBytes) {
      return "копия слишком велика: вкладки сессии заняли бы " + megabytes(session_bytes) + " МБ при пределе " +
             megabytes(base::kSmallFileMaxBytes) + " МБ. Ничего не изменено.";
    }
  }
  return std::nullopt;
}

// The file's tabs that are not open yet join the open ones, asleep, with
// the active tab left as it is; the session save keeps them.
std::size_t open_merged_tabs(App& app, const std::vector<storage::SessionTab>& tabs_in_file) {
  std::vector<storage::SessionTab> added;
  const std::size_t count = import::merge_session(added, session::snapshot_tabs(app.tabs).tabs, tabs_in_file);
  if (count == 0) return 0;
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  (void)session::add_sleeping_tabs(t, std::move(added));
  session::save_session(app);
  return count;
}

void restore_backup(App& app, const import::Backup& file) {
  const bool replace = app.store.settings.backup_replace;
  if (auto refused = refusal_for_size(app, file, replace)) {
    log_warn("резервная копия не восстановлена: " + *refused);
    return say(app, "Не удалось восстановить копию: " + *refused);
  }
  std::vector<std::string> parts;
  import::apply_bookmarks_and_history(app.store, file, replace, parts);
  import::apply_spaces_and_sets(app.store, file, replace, parts);
  if (file.settings) apply_settings(app, *file.settings, parts);
  if (file.session) {
    if (!replace) {
      const std::size_t added = open_merged_tabs(app, *file.session);
      parts.push_back("сессия: +" + std::to_string(added));
    } else if (!file.session->empty()) {
      replace_session(app, *file.session);
      parts.push_back("вкладки открыты");
    }
  }
  // Bounded as the next load would leave it.
  storage::normalize_store(app.store);
  // The database's lists and "store.json" are written one after the other:
  // the journal lets the next start finish a restore a crash cut between them.
  const fs::path dir = storage::profile_dir(storage::current_profile_id());
  const auto journal = storage::write_restore_journal(dir, app.store);
  if (!journal) log_error("журнал восстановления не записан: " + journal.error());
  // Failures are logged by the writers; the store holds the lists anyway.
  (void)storage::rewrite_bookmarks_db(app.store.bookmarks);
  (void)storage::rewrite_history_db(app.store.history);
  profile_store::save_store(app.store);
  if (journal) storage::drop_restore_journal(dir);
  app.status = import::restore_status(parts);
  app.ui.open_panel = "backup";
  tabs::relayout(app);
  push(app);
}

}  // namespace

void export_backup(App& app) {
  const std::uint64_t created = app.clock->unix_seconds();
  // The store's lists follow the tabs a moment late: the copy takes the
  // tabs open now.
  session::save_session(app);
  std::optional<import::Backup> backup = import::make_backup(app.store, created);
  if (!backup) return say(app, "Отметь хотя бы один пункт для копии.");
  if (backup->session) backup->session = session::snapshot_tabs(app.tabs).tabs;
  std::optional<fs::path> path;
  if (app.system.dialogs) {
    path = app.system.dialogs->save_file({.title = "Сохранить резервную копию LUMRA",
                                          .filters = {kJsonFilter},
                                          .default_name = "lumra-backup-" + std::to_string(app.clock->unix_seconds()) + ".json"});
  }
  if (!path) return say(app, "Экспорт отменён.");
  if (auto written = write_whole(*path, import::backup_text(*backup)); !written) {
    return say(app, "Не удалось сохранить копию: " + written.error());
  }
  say(app, "Копия сохранена: " + path->string());
}

void import_backup(App& app) {
  std::optional<fs::path> path;
  if (app.system.dialogs) {
    path = app.system.dialogs->open_file({.title = "Открыть резервную копию LUMRA", .filters = {kJsonFilter}});
  }
  if (!path) return say(app, "Импорт отменён.");
  (void)start_import(app, "Восстановление из копии", [path = *path](ImportProgress&) -> ImportStep {
    auto file = read_backup(path);
    if (!file) return [error = file.error()](App& app) { say(app, "Не удалось прочитать копию: " + error); };
    return [file = std::move(*file)](App& app) { restore_backup(app, file); };
  });
}

}  // namespace lumra::app::imports
