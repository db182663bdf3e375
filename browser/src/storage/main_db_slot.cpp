/*
 * Shares one database connection between threads and decides whether history and bookmarks are
 * saved to it or to the store file. Operations go through with_main_db, which holds the lock. A
 * reported failure of the open database, or an exception out of an operation, sets `switched`,
 * which only the test reset clears. Later saves read that mode through history_place and leave a
 * marker beside the outdated rows.
 */
#include "storage/main_db_slot.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

struct MainDbSlot {
  std::mutex lock;
  std::optional<base::Database> db;  // guarded by `lock`
  bool poisoned = false;             // guarded by `lock`; never cleared
  std::atomic<bool> filled{false};
  std::atomic<bool> switched{false};
  std::atomic<bool> status_pending{false};
  std::atomic<bool> marker_left{false};
};

// Never destroyed, so a late user on another thread at exit finds it intact.
MainDbSlot& slot() {
  static auto* instance = new MainDbSlot;
  return *instance;
}

void switch_to_json_mode() {
  // exchange lets only the first switch raise the pending status, so repeated failures do not
  // bring the message back.
  if (!slot().switched.exchange(true)) slot().status_pending.store(true);
}

bool is_saved(SaveOutcome outcome) { return outcome != SaveOutcome::failed; }

void leave_stale_rows_marker(const fs::path& dir) {
  // Claimed before the write so that concurrent saves do not both write the marker; a failed write
  // gives the claim back and the next save tries again.
  if (slot().marker_left.exchange(true)) return;
  if (auto written = base::write_file_atomic(dir / kStaleRowsMarkerName, "",
                                             base::AtomicWriteOptions{}.with_temp_name(base::TempName::append));
      !written) {
    slot().marker_left.store(false);
    log_warn("отметка устаревшей базы не записана: " + written.error());
  }
}

}  // namespace

bool fill_main_db(base::Database db) {
  MainDbSlot& s = slot();
  std::lock_guard guard(s.lock);
  if (s.filled.load()) return false;
  s.db.emplace(std::move(db));
  // Set after the emplace: with_main_db tests `filled` before it takes the lock, and must find a
  // connection once it reads true.
  s.filled.store(true);
  return true;
}

bool main_db_filled() { return slot().filled.load(); }

std::expected<void, std::string> with_main_db(const MainDbOp& op) {
  MainDbSlot& s = slot();
  if (!s.filled.load()) return std::unexpected(std::string(kDbNotOpen));
  std::lock_guard guard(s.lock);
  // Tested before `switched`, because a throw sets both and would otherwise be reported as
  // kDbSwitchedOff.
  if (s.poisoned) return std::unexpected(std::string(kDbPoisoned));
  if (s.switched.load()) return std::unexpected(std::string(kDbSwitchedOff));
  try {
    return op(*s.db);
  } catch (...) {
    // The connection may be mid-statement or mid-transaction: nobody uses it
    // again in this run, and the lists go to "store.json" from now on.
    s.poisoned = true;
    switch_to_json_mode();
    throw;
  }
}

HistoryPlace history_place() {
  const MainDbSlot& s = slot();
  if (s.filled.load() && !s.switched.load()) return HistoryPlace::main_database;
  return HistoryPlace::store_file;
}

bool main_db_switched_off() { return slot().switched.load(); }

std::optional<std::string> report_main_db_failure(std::string_view prefix, std::string_view error) {
  log_error(std::string(prefix) + std::string(error));
  // With an empty slot the run is in JSON mode already, so there is nothing to switch.
  if (error != kDbNotOpen) switch_to_json_mode();
  if (slot().status_pending.exchange(false)) return std::string(kJsonModeStatus);
  return std::nullopt;
}

std::optional<std::string> run_main_db_logged(std::string_view prefix, const MainDbOp& op) {
  auto done = with_main_db(op);
  if (done) return std::nullopt;
  return report_main_db_failure(prefix, done.error());
}

SaveOutcome save_store_tracked(const Store& store, const fs::path& dir, std::string_view profile_id) {
  // Read once, before the save: if another thread switches the run meanwhile, this save still
  // counts as main_database and leaves no marker; the next one does.
  const HistoryPlace place = history_place();
  const SaveOutcome outcome = save_store_file(store, dir, profile_id, place);
  // Only the running profile's folder holds the database the marker speaks of.
  const bool database_folder = db_dir() == dir;
  // An empty slot also gives store_file, hence the separate test for a switch.
  if (place == HistoryPlace::store_file && main_db_switched_off() && is_saved(outcome) && database_folder) {
    leave_stale_rows_marker(dir);
  }
  return outcome;
}

SaveOutcome save_profile_store_tracked(const Store& store, std::string_view profile_id) {
  return save_store_tracked(store, profile_dir(profile_id), profile_id);
}

SaveOutcome save_current_store_tracked(const Store& store) {
  return save_profile_store_tracked(store, current_profile_id());
}

// Resets memory only; a marker file already written stays on disk.
void reset_main_db_for_testing() {
  MainDbSlot& s = slot();
  std::lock_guard guard(s.lock);
  s.db.reset();
  s.poisoned = false;
  s.filled.store(false);
  s.switched.store(false);
  s.status_pending.store(false);
  s.marker_left.store(false);
}

}  // namespace lumra::storage
