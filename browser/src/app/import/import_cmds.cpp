#include "app/import/import_cmds.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/import_jobs.hpp"
#include "app/profile/profile_store.hpp"
#include "base/env_config.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "import/profile_reader.hpp"
#include "import/sync_file.hpp"
#include "storage/bookmarks.hpp"
#include "storage/history.hpp"

namespace lumra::app::imports {
namespace fs = std::filesystem;

namespace {

void push(App& app) { chrome::sync_chrome_ui(app); }

std::uint64_t now_seconds(const App& app) { return app.clock->unix_millis() / 1000; }

fs::path home_folder(const App& app) {
  if (!app.imports.home.empty()) return app.imports.home;
  const auto& home = base::process_env().home;
  return home ? fs::path(*home) : fs::path();
}

void say(App& app, std::string text) {
  app.status = std::move(text);
  push(app);
}

// The profile's lists as an import's or a sync's thread got them.
struct SyncBase {
  std::vector<storage::Bookmark> bookmarks;
  std::vector<storage::HistoryEntry> history;
};

// Another browser's data merged on the import's thread into the profile's
// lists as they were when it began, and written to the database there: for
// a large profile both took the window for seconds at the import's end.
struct MergedImport {
  std::expected<import::ImportedData, std::string> data;
  storage::Store lists;  // only the bookmarks and history are filled
  import::MergeCounts counts;
};

MergedImport merge_on_thread(std::expected<import::ImportedData, std::string> data, SyncBase& base) {
  MergedImport merged{std::move(data), {}, {}};
  if (!merged.data) return merged;
  merged.lists.bookmarks = std::move(base.bookmarks);
  merged.lists.history = std::move(base.history);
  merged.counts = import::merge_imported(merged.lists, *merged.data);
  // Failures are logged by the writers; the store still holds the lists.
  if (merged.counts.bookmarks > 0) (void)storage::rewrite_bookmarks_db(merged.lists.bookmarks);
  if (merged.counts.history > 0) (void)storage::rewrite_history_db(merged.lists.history);
  return merged;
}

void merge_browser_data(App& app, const std::string& name, MergedImport& merged, const SyncBase& base) {
  if (!merged.data) return say(app, name + ": " + merged.data.error());
  import::MergeCounts counts = merged.counts;
  if (counts.bookmarks + counts.history > 0) {
    if (app.store.bookmarks == base.bookmarks && app.store.history == base.history) {
      app.store.bookmarks = std::move(merged.lists.bookmarks);
      app.store.history = std::move(merged.lists.history);
    } else {
      // The lists changed while the thread worked (and the database may
      // have taken those changes before or after its rewrite): merged and
      // written again here, from the lists as they are now.
      counts = import::merge_imported(app.store, *merged.data);
      if (counts.bookmarks > 0) (void)storage::rewrite_bookmarks_db(app.store.bookmarks);
      if (counts.history > 0) (void)storage::rewrite_history_db(app.store.history);
    }
    profile_store::save_store(app.store);
  }
  say(app, import::import_status(name, counts, merged.data->warnings));
}

// A sync's result: the merged lists, the profile's history already sorted
// and cut as the profile keeps it, both written to the database on the
// sync's thread.
struct SyncedLists {
  import::SyncResult merged;
  std::vector<storage::HistoryEntry> history;
};

// The merged lists come from the profile as the sync began. Unchanged since,
// the profile takes them as they are, and the thread has written them;
// otherwise merging them into the lists as they are now keeps whatever was
// added since, and those are written here. A second merge of a large file
// on this thread took seconds, and so did writing a large list.
void apply_sync(App& app, const fs::path& path, SyncedLists& synced, const SyncBase& base,
                const std::expected<void, std::string>& written) {
  auto& merged = synced.merged;
  const std::size_t bookmarks_added = merged.bookmarks_added;
  const std::size_t history_added = merged.history_added;
  if (app.store.bookmarks == base.bookmarks && app.store.history == base.history) {
    app.store.bookmarks = std::move(merged.bookmarks);
    app.store.history = std::move(synced.history);
  } else {
    const import::SyncFile again{"LUMRA", 1, 0, std::move(merged.bookmarks), std::move(merged.file_history)};
    import::SyncResult now = import::merge_sync(app.store.bookmarks, app.store.history, again);
    app.store.bookmarks = std::move(now.bookmarks);
    app.store.history = std::move(now.file_history);
    // The profile keeps its own order and cap; the file keeps newest first.
    import::sort_and_cap_history(app.store.history);
    (void)storage::rewrite_bookmarks_db(app.store.bookmarks);
    (void)storage::rewrite_history_db(app.store.history);
  }
  if (written) {
    app.status = "Синхронизировано: +" + std::to_string(bookmarks_added) + " закладок, +" +
                 std::to_string(history_added) + " записей истории. Файл: " + path.string();
  } else {
    app.status = "Данные объединены, но файл не записан: " + written.error();
  }
  profile_store::save_store(app.store);
  push(app);
}

fs::path temp_root() {
  if (const auto& tmp = base::process_env().tmpdir; tmp && !tmp->empty()) return *tmp;
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

}  // namespace

void import_scan(App& app) {
  app.imports.sources = import::scan_browsers(home_folder(app));
  app.status = import::scan_status(app.imports.sources.size());
}

void import_run(App& app, const std::string& id) {
  auto it = std::ranges::find(app.imports.sources, id, &import::ImportSource::id);
  if (it == app.imports.sources.end()) {
    app.status = "Профиль не найден. Открой список заново.";
    push(app);
    return;
  }
  // The thread merges copies; the step keeps what it merged only if the
  // lists are still as they were.
  (void)start_import(app, "Импорт из " + it->name,
                     [source = *it, now = now_seconds(app), temp = temp_root(),
                      base = std::make_shared<SyncBase>(app.store.bookmarks, app.store.history)](ImportProgress&) -> ImportStep {
                       SyncBase lists{base->bookmarks, base->history};
                       auto merged = std::make_shared<MergedImport>(
                           merge_on_thread(import::read_browser_profile(source, now, temp), lists));
                       return [name = source.name, merged, base](App& app) { merge_browser_data(app, name, *merged, *base); };
                     });
}

void run_folder_sync(App& app) {
  const std::string folder(base::trim(app.store.settings.sync_folder));
  if (folder.empty()) {
    app.status = "Сначала выбери папку синхронизации.";
    push(app);
    return;
  }
  const fs::path path = fs::path(folder) / import::kSyncFileName;
  // The thread merges copies; what the profile gains meanwhile is merged
  // again when it is done.
  ImportWork work = [path, base = std::make_shared<SyncBase>(app.store.bookmarks, app.store.history),
                     updated = now_seconds(app)](ImportProgress& progress) -> ImportStep {
    auto remote = import::read_sync_file(path);
    if (!remote) return [error = remote.error()](App& app) { say(app, "Синхронизация не удалась: " + error); };
    import::SyncResult merged = import::merge_sync(
        base->bookmarks, base->history, *remote, [&](std::size_t done, std::size_t total) { progress.set(done, total); });
    const import::SyncFile out{"LUMRA", 1, updated, merged.bookmarks, merged.file_history};
    auto written = import::write_sync_file(path, out);
    auto synced = std::make_shared<SyncedLists>(SyncedLists{std::move(merged), {}});
    // The profile keeps its own order and cap; the file keeps newest first.
    synced->history = synced->merged.file_history;
    import::sort_and_cap_history(synced->history);
    (void)storage::rewrite_bookmarks_db(synced->merged.bookmarks);
    (void)storage::rewrite_history_db(synced->history);
    return [path, base, synced, written = std::move(written)](App& app) {
      apply_sync(app, path, *synced, *base, written);
    };
  };
  (void)start_import(app, "Синхронизация", std::move(work));
}

void pick_sync_folder(App& app) {
  std::optional<fs::path> chosen;
  if (app.system.dialogs) chosen = app.system.dialogs->choose_folder({.title = "Папка синхронизации LUMRA"});
  if (!chosen) {
    app.status = "Выбор папки отменён.";
    push(app);
    return;
  }
  app.store.settings.sync_folder = chosen->string();
  profile_store::save_store(app.store);
  run_folder_sync(app);
}

bool run_import_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "importScan") {
    import_scan(app);
    push(app);
  } else if (c.name == "importRun") {
    import_run(app, c.text("id").value_or(""));
  } else if (c.name == "syncNow") {
    run_folder_sync(app);
  } else if (c.name == "syncPick") {
    pick_sync_folder(app);
  } else if (c.name == "backupExport") {
    export_backup(app);
  } else if (c.name == "backupImport") {
    import_backup(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::imports
