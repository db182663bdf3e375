#include "storage/load_profile.hpp"

#include <signal.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/damaged_copies.hpp"
#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/status_line.hpp"
#include "base/time.hpp"
#include "storage/bookmarks.hpp"
#include "storage/history.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/normalize.hpp"
#include "storage/profile_paths.hpp"
#include "storage/restore_journal.hpp"
#include "storage/session_file.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

class PerfTrace {
 public:
  explicit PerfTrace(bool on) : on_(on), start_(base::monotonic_now()), last_(start_) {}

  void step(std::string_view name) {
    if (!on_) return;
    const auto now = base::monotonic_now();
    write(name, now - last_);
    last_ = now;
  }
  void total() {
    if (on_) write("total", base::monotonic_now() - start_);
  }

 private:
  static void write(std::string_view name, base::MonotonicClock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    log_info("perf store: " + std::string(name) + " " + std::to_string(ms) + " ms");
  }
  bool on_;
  base::MonotonicTime start_;
  base::MonotonicTime last_;
};

bool exists_quietly(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Every notice of the load shows, one after the other.
void add_notice(std::optional<std::string>& status, const std::string& notice) {
  base::append_sentence(status ? *status : status.emplace(), notice);
}

// Puts a freshly opened connection into MAIN_DB; the error when it was
// filled meanwhile.
std::optional<std::string> fill_or_error(base::Database db) {
  if (!fill_main_db(std::move(db))) return std::string("база уже открыта");
  return std::nullopt;
}

// The open failed with E1 on a damaged file and a backup exists: the broken
// file goes aside, the backup takes its place, and the open is tried again.
std::optional<std::string> restore_from_backup(const fs::path& path, const fs::path& backup, const std::string& e1,
                                               const base::Clock& clock) {
  const auto aside = base::move_broken_db_aside(path);
  if (!aside) return e1;
  log_warn("повреждённая lumra.db сохранена как " + aside->filename().string());
  std::error_code ec;
  fs::copy_file(backup, path, fs::copy_options::overwrite_existing, ec);
  if (ec) return e1;
  auto db = open_main_db_at(path, clock);
  if (!db) return e1 + "; после восстановления: " + db.error().message;
  if (auto error = fill_or_error(std::move(*db))) return error;
  log_warn("база восстановлена из lumra.db.bak");
  return std::nullopt;
}

// Opens the database into MAIN_DB; the error when the run must go on in JSON
// mode. Only a file SQLite finds damaged is replaced by the backup; a busy,
// locked, full or forbidden one is left exactly as it is.
std::optional<std::string> open_with_recovery(const base::Clock& clock) {
  const fs::path path = main_db_path();
  const fs::path backup = main_db_backup_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return "каталог базы: " + ec.message();
  if (!exists_quietly(path) && exists_quietly(backup)) {
    fs::copy_file(backup, path, ec);
    if (!ec) log_warn("lumra.db отсутствовала, восстановлена из lumra.db.bak");
  }
  auto db = open_main_db_at(path, clock);
  if (db) return fill_or_error(std::move(*db));
  const std::string e1 = db.error().message;
  log_error("lumra.db не открылась: " + e1);
  if (!db.error().corrupt || !exists_quietly(backup)) return e1;
  return restore_from_backup(path, backup, e1, clock);
}

struct ImportCounts {
  std::int64_t history = 0;
  std::int64_t bookmarks = 0;
};

// The JSON lists go into empty tables (a first start with a database); after
// a run that left its database for "store.json", into the tables whatever
// they hold, since the lists are newer than the rows.
std::expected<ImportCounts, std::string> import_lists(const Store& store, bool lists_are_newer, std::uint64_t now) {
  ImportCounts counts;
  auto done = with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
    auto h = count_history(db);
    if (!h) return std::unexpected(std::move(h.error()));
    auto b = count_bookmarks(db);
    if (!b) return std::unexpected(std::move(b.error()));
    if (lists_are_newer || (*h == 0 && !store.history.empty())) {
      auto n = bulk_insert_history(db, store.history);
      if (!n) return std::unexpected(std::move(n.error()));
      counts.history = *n;
    }
    if (lists_are_newer || (*b == 0 && !store.bookmarks.empty())) {
      auto m = bulk_insert_bookmarks(db, store.bookmarks, now);
      if (!m) return std::unexpected(std::move(m.error()));
      counts.bookmarks = *m;
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return counts;
}

std::string counts_text(std::int64_t history, std::int64_t bookmarks) {
  return "истории " + std::to_string(history) + ", закладок " + std::to_string(bookmarks);
}

// Step "import". An import that fails is a failed write: the lists stay the
// record (JSON mode), never the rows of a table that missed them.
void import_step(ProfileLoad& load, const fs::path& dir, const std::string& id, bool file_was_read, bool restored) {
  const fs::path marker = dir / kStaleRowsMarkerName;
  const bool stale = exists_quietly(marker);
  // Only a "store.json" read as it was written after the switch carries the
  // newer lists; a backup or a fresh record does not. A restore's journal
  // carries the lists the restore was writing.
  const bool lists_are_newer = (stale && file_was_read) || restored;
  auto counts = import_lists(load.store, lists_are_newer, base::unix_seconds());
  if (!counts) {
    if (auto s = report_main_db_failure("импорт в базу профиля " + id + ": ", counts.error())) add_notice(load.status, *s);
    return;
  }
  if (lists_are_newer) {
    log_info("база профиля " + id + " обновлена из store.json: " + counts_text(counts->history, counts->bookmarks));
  } else if (counts->history + counts->bookmarks > 0) {
    log_info("база профиля " + id + " создана: импортировано " + counts_text(counts->history, counts->bookmarks));
  }
  if (!stale) return;
  std::error_code ec;
  fs::remove(marker, ec);
  // A marker left behind would let the next start overwrite the rows with
  // the lists of a file written in normal mode (empty): stay in JSON mode.
  if (ec) {
    if (auto s = report_main_db_failure("отметка устаревшей базы не удалена: ", ec.message())) add_notice(load.status, *s);
  }
}

void read_rows_step(Store& store, const std::string& id) {
  auto history = with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
    auto rows = read_history_rows(db);
    if (!rows) return std::unexpected(std::move(rows.error()));
    store.history = std::move(*rows);
    return {};
  });
  if (!history) log_error("история профиля " + id + " не прочитана из базы: " + history.error());
}

void read_bookmarks_step(Store& store, const std::string& id) {
  auto bookmarks = with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
    auto rows = read_bookmark_rows(db);
    if (!rows) return std::unexpected(std::move(rows.error()));
    store.bookmarks = std::move(*rows);
    return {};
  });
  if (!bookmarks) log_error("закладки профиля " + id + " не прочитаны из базы: " + bookmarks.error());
}

void counts_step(const std::string& id) {
  if (!main_db_filled()) return;
  std::int64_t h = 0;
  std::int64_t b = 0;
  auto counted = with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
    auto ch = count_history(db);
    auto cb = count_bookmarks(db);
    if (!ch || !cb) return std::unexpected(std::string("count"));
    h = *ch;
    b = *cb;
    return {};
  });
  if (counted) log_info("база профиля " + id + ": " + counts_text(h, b));
}

// The tabs of "session.json" (or its backup); without them, an old store
// file's session moves into "session.json" (the store writer no longer
// carries it). The tabs are bounded like every other saved tab.
void session_step(ProfileLoad& load, const fs::path& dir, const std::string& id) {
  SessionTaken taken = take_session_at_load(load.store, dir, id);
  cap_tab_texts(load.store.session);
  if (taken.notice) add_notice(load.status, *taken.notice);
}

// A temporary file named by a process that still runs: its write may be
// under way.
bool writer_alive(std::string_view name) {
  const auto writer = base::unique_temp_writer(name);
  return writer && *writer > 0 && (::kill(*writer, 0) == 0 || errno == EPERM);
}

}  // namespace

void clean_start_leftovers(const fs::path& dir) {
  static constexpr std::string_view kProfilesMetaFileStem = "profiles.";
  std::set<fs::path> damaged;
  for (const fs::path& folder : {dir, dir / "userscripts"}) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind_ec;
      if (!it->is_regular_file(kind_ec) || it->is_symlink(kind_ec)) continue;
      const std::string name = it->path().filename().string();
      if (name.ends_with(".tmp") && !name.starts_with(kProfilesMetaFileStem) && !writer_alive(name)) {
        // Nothing writes this profile before its start: a temporary file
        // is what a write cut short by a crash left. The profile list
        // beside the default profile's files belongs to every profile, and
        // another one may be writing it now; so may a running writer of a
        // shared file (a sync folder here), which names its temporary file.
        std::error_code removed;
        if (fs::remove(it->path(), removed)) log_info("удалён остаток прерванной записи: " + it->path().string());
      } else if (auto at = name.rfind(".broken"); at != std::string::npos && at > 0) {
        damaged.insert(folder / name.substr(0, at));
      }
    }
  }
  for (const fs::path& file : damaged) base::prune_broken_copies(file);
}

ProfileLoad load_profile_store_in(const fs::path& dir, std::string_view profile_id, const LoadProfileOptions& options) {
  const std::string id(profile_id);
  const base::Clock& clock = options.clock ? *options.clock : base::system_clock();
  PerfTrace perf(options.perf_trace);
  clean_start_leftovers(dir);
  // Read before the load, which may refresh the files the journal is tied to.
  std::optional<Store> restored = pending_restore(dir);
  const bool journal = exists_quietly(dir / kRestoreJournalName);
  LoadedStore loaded = load_store_with_backup(dir, id);
  if (restored) loaded.store = std::move(*restored);
  ProfileLoad load{std::move(loaded.store), false, std::move(loaded.notice)};
  normalize_store(load.store);
  perf.step("read+normalize");

  set_db_dir(dir);
  if (!main_db_filled()) {
    if (auto error = open_with_recovery(clock)) {
      log_error("SQLite недоступна для профиля " + id + ", работаю на JSON: " + *error);
      load.json_mode = true;
    }
  }
  if (!load.json_mode) {
    perf.step("db init");
    import_step(load, dir, id, loaded.source == LoadedStore::Source::file, restored.has_value());
    perf.step("import");
    read_rows_step(load.store, id);
    perf.step("history");
    read_bookmarks_step(load.store, id);
    perf.step("bookmarks");
    counts_step(id);
    perf.step("counts");
    load.json_mode = history_place() == HistoryPlace::store_file;
  }
  session_step(load, dir, id);
  perf.step("session");
  const SaveOutcome saved = save_store_tracked(load.store, dir, id);
  // A restore finished here is done once its "store.json" is written.
  if (journal && (!restored || saved != SaveOutcome::failed)) drop_restore_journal(dir);
  perf.step("save");
  perf.total();
  return load;
}

ProfileLoad load_profile_store(std::string_view profile_id) {
  LoadProfileOptions options;
  options.perf_trace = base::process_env().perf_trace_on();
  return load_profile_store_in(profile_dir(profile_id), profile_id, options);
}

}  // namespace lumra::storage
