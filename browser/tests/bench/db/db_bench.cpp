// Speed of the main database's hot paths on a real file: recording visits,
// toggling bookmarks, and the start-up read of the newest 2000 history rows
// from an oversized table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/sqlite.hpp"
#include "storage/bookmarks.hpp"
#include "storage/history.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/profile_paths.hpp"
#include "storage/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lumra;

// Owns one temporary folder for as long as the object lives. The benchmarks declare it ahead of
// whatever keeps files in it, because locals are destroyed in reverse order and the folder has to
// go last.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and only after the
    // call does pattern hold the real folder name.
    std::string pattern = (fs::temp_directory_path() / "lumra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    // With an error code, remove_all reports a failed removal instead of throwing, which inside a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A fresh profile folder with its database in MAIN_DB.
void open_fresh_slot(const fs::path& dir) {
  // The slot is process-wide and may still hold the previous iteration's database, so it is
  // emptied before being filled again. The folder is set before open_main_db, which takes no path
  // of its own.
  storage::reset_main_db_for_testing();
  storage::reset_profile_slots_for_testing();
  storage::set_db_dir(dir);
  auto db = storage::open_main_db();
  if (!db || !storage::fill_main_db(std::move(*db))) throw std::runtime_error("open failed");
}

std::string page(int i) { return "https://site" + std::to_string(i % 97) + ".test/page/" + std::to_string(i); }

void BM_RecordVisits(benchmark::State& state) {
  const int visits = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    open_fresh_slot(dir.path());
    storage::Store store;
    state.ResumeTiming();
    for (int i = 0; i < visits; ++i) {
      // No page repeats within an iteration, so each call records a URL new to this profile, one
      // second after the last.
      auto change = storage::record_history_visit_in(store, page(i), "Title " + std::to_string(i), 1'700'000'000u + i);
      benchmark::DoNotOptimize(change);
    }
    // The database leaves the slot here, before dir goes out of scope and deletes the folder under
    // it.
    state.PauseTiming();
    storage::reset_main_db_for_testing();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * visits);
}
BENCHMARK(BM_RecordVisits)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToggleBookmarks(benchmark::State& state) {
  const int toggles = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    open_fresh_slot(dir.path());
    storage::Store store;
    state.ResumeTiming();
    // Every page on, so the list grows to its full length, then every page off.
    for (int i = 0; i < toggles; ++i) benchmark::DoNotOptimize(storage::toggle_bookmark_in(store, page(i), "B"));
    // The same pages again, so each call now finds its bookmark present and takes it off.
    for (int i = 0; i < toggles; ++i) benchmark::DoNotOptimize(storage::toggle_bookmark_in(store, page(i), "B"));
    state.PauseTiming();
    storage::reset_main_db_for_testing();
    state.ResumeTiming();
  }
  // Each page is toggled twice, so an argument of 1,000 counts as 2,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * toggles * 2);
}
BENCHMARK(BM_ToggleBookmarks)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadNewestHistory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  // Reading leaves the table as it was, so one database serves all iterations and is filled
  // outside the timed loop.
  ScratchDir dir;
  base::FakeClock clock;
  auto db = storage::open_main_db_at(dir.path() / "lumra.db", clock);
  if (!db) throw std::runtime_error("open failed");
  {
    // Filled past the cap directly: a table left oversized by an older version.
    auto transaction = db->begin();
    // ?1 is used twice, so the page URL fills both url_key and url and bind_all takes three values
    // for four columns.
    auto insert = db->prepare("INSERT INTO history(url_key, url, title, ts) VALUES(?1, ?1, ?2, ?3)");
    // 7919 is a prime that does not divide 100,000, so the timestamps are a permutation of 0 to
    // 99,999: rows 0, 1 and 13 get 0, 7919 and 2947. Insertion order therefore says nothing about
    // which rows are newest.
    for (int i = 0; i < rows; ++i) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      insert->reset();
      (void)insert->bind_all(page(i), "Title", (i * 7919) % rows);
      (void)base::execute_statement(*insert);
    }
    (void)transaction->commit();
  }
  for (auto _ : state) {
    auto newest = storage::read_history_rows(*db);
    // Exactly 2000 rows must come back however many are stored, so an argument below 2000 would
    // fail here.
    if (!newest || newest->size() != 2000) state.SkipWithError("unexpected read");
    benchmark::DoNotOptimize(newest);
  }
}
BENCHMARK(BM_ReadNewestHistory)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
