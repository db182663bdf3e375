// Large outside lists brought into a profile, each along the road the
// program takes: a password CSV file read, parsed and merged into the vault,
// then the vault written; a backup file's history read, parsed and merged;
// a sync file's bookmarks read, merged and written back. Each must grow with
// the lists' sizes, not with their product.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "import/backup_file.hpp"
#include "import/sync_file.hpp"
#include "storage/bookmarks.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "support/temp_dir.hpp"
#include "vault/csv_merge.hpp"
#include "vault/data_key.hpp"
#include "vault/entry_list.hpp"
#include "vault/password_csv.hpp"
#include "vault/passwords_db.hpp"

namespace {

using namespace lumra;
namespace fs = std::filesystem;

std::string site(std::int64_t i) { return "https://site" + std::to_string(i) + ".example/path?id=" + std::to_string(i); }

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A password export of `n` rows, every one new to the vault but every tenth,
// which is a site and user name already saved, with another password.
std::string csv_text(std::int64_t n) {
  std::string text = "name,url,username,password\n";
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t s = i % 10 == 0 ? i / 10 : i;
    text += "Вход " + std::to_string(i) + ",https://login" + std::to_string(s) + ".example,user" + std::to_string(s) +
            "@mail.example,pw-" + std::to_string(i) + "\n";
  }
  return text;
}

std::vector<vault::VaultEntry> saved_logins(std::int64_t n) {
  std::vector<vault::VaultEntry> saved;
  for (std::int64_t i = 0; i < n; ++i)
    saved.push_back({static_cast<std::uint64_t>(i + 1), "https://login" + std::to_string(i) + ".example", "Вход",
                     "user" + std::to_string(i) + "@mail.example", "old", "", 1, 1, 0});
  return saved;
}

// The file is parsed on the import's thread and merged on the main thread.
void csv_import(benchmark::State& state, vault::CsvMerge rule) {
  const std::int64_t n = state.range(0);
  const std::string text = csv_text(n);
  const auto saved = saved_logins(n / 10);
  std::size_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto entries = saved;
    state.ResumeTiming();
    auto rows = vault::import_passwords_csv(text);
    if (!rows) {
      state.SkipWithError(rows.error().c_str());
      return;
    }
    added = vault::merge_csv_logins(entries, *rows, rule).added;
    benchmark::DoNotOptimize(entries);
  }
  state.counters["added"] = static_cast<double>(added);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CsvImportIntoVaultPanel(benchmark::State& state) { csv_import(state, vault::CsvMerge::add_unknown); }
void BM_CsvImportIntoImportPanel(benchmark::State& state) { csv_import(state, vault::CsvMerge::update_same_login); }
BENCHMARK(BM_CsvImportIntoVaultPanel)->Arg(60'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImportIntoImportPanel)->Arg(60'000)->Unit(benchmark::kMillisecond);

// What of that import is left to the main thread: the copy of the saved
// logins the import's thread matches against, taken at its start, and at
// its end storing the matched logins into the list. Parsing and matching
// (and the copies for the save) run on the import's thread.
void csv_import_main_thread(benchmark::State& state, vault::CsvMerge rule) {
  const std::int64_t n = state.range(0);
  const auto parsed = vault::import_passwords_csv(csv_text(n)).value();
  const auto saved = saved_logins(n / 10);
  std::optional<vault::CsvMergePlan> plan;
  std::optional<vault::CsvMergeApplied> applied;
  std::vector<vault::VaultEntry> entries;
  for (auto _ : state) {
    state.PauseTiming();
    applied.reset();
    plan.reset();
    entries = saved;
    auto rows = parsed;
    state.ResumeTiming();
    auto snapshot = vault::take_merge_snapshot(entries);
    state.PauseTiming();
    plan = vault::plan_csv_merge(std::move(snapshot), rows, rule);
    state.ResumeTiming();
    applied = vault::apply_csv_merge(entries, *plan);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["added"] = static_cast<double>(applied ? applied->counts.added : 0);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CsvImportMainThreadVaultPanel(benchmark::State& state) {
  csv_import_main_thread(state, vault::CsvMerge::add_unknown);
}
void BM_CsvImportMainThreadImportPanel(benchmark::State& state) {
  csv_import_main_thread(state, vault::CsvMerge::update_same_login);
}
BENCHMARK(BM_CsvImportMainThreadVaultPanel)->Arg(60'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImportMainThreadImportPanel)->Arg(60'000)->Unit(benchmark::kMillisecond);

// The vault saved after that import on the main thread: every login sealed
// into the database and read back for the ids it gave.
void BM_VaultSaveAfterCsvImport(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  testing::TempDir temp;
  vault::VaultState open{.entries = saved_logins(n / 10), .key = vault::new_data_key().value(), .has_master = false};
  auto rows = vault::import_passwords_csv(csv_text(n)).value();
  (void)vault::merge_csv_logins(open.entries, rows, vault::CsvMerge::add_unknown);
  for (auto _ : state) {
    if (!vault::write_vault_entries(temp.path(), open)) state.SkipWithError("write failed");
    auto loaded = vault::load_vault_entries(temp.path(), open.key);
    if (!loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(open.entries.size()));
}
BENCHMARK(BM_VaultSaveAfterCsvImport)->Arg(60'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save as an import makes it now: the main thread only copies the
// vault for the worker, which seals and writes the copy.
vault::VaultState vault_after_import(std::int64_t n) {
  vault::VaultState open{.entries = saved_logins(n / 10), .key = vault::new_data_key().value(), .has_master = false};
  auto rows = vault::import_passwords_csv(csv_text(n)).value();
  (void)vault::merge_csv_logins(open.entries, rows, vault::CsvMerge::add_unknown);
  return open;
}

void BM_VaultSaveCopyOnTheMainThread(benchmark::State& state) {
  const vault::VaultState open = vault_after_import(state.range(0));
  for (auto _ : state) {
    auto copy = std::make_shared<vault::VaultState>(open);
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(open.entries.size()));
}
BENCHMARK(BM_VaultSaveCopyOnTheMainThread)->Arg(60'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultSaveOnTheWorker(benchmark::State& state) {
  testing::TempDir temp;
  const vault::VaultState open = vault_after_import(state.range(0));
  std::size_t told = 0;
  for (auto _ : state) {
    if (!vault::write_vault_entries(temp.path(), open, [&](std::size_t done, std::size_t) { told = done; }))
      state.SkipWithError("write failed");
  }
  state.counters["told"] = static_cast<double>(told);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(open.entries.size()));
}
BENCHMARK(BM_VaultSaveOnTheWorker)->Arg(60'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One login of a large vault deleted, as the delete command saves it on
// the main thread: its row alone goes, then the backup follows. The whole
// rewrite and read-back it replaced is BM_VaultSaveAfterCsvImport.
void BM_VaultDeleteOneLogin(benchmark::State& state) {
  testing::TempDir temp;
  const vault::VaultState open = vault_after_import(state.range(0));
  if (!vault::write_vault_entries(temp.path(), open)) {
    state.SkipWithError("write failed");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint64_t id = open.entries[next++ % open.entries.size()].id;
    if (!vault::write_vault_rows(temp.path(), open, {.removed = {id}})) state.SkipWithError("delete failed");
    state.PauseTiming();
    // Back again for the next round.
    if (!vault::write_vault_rows(temp.path(), open, {.written = {id}})) state.SkipWithError("write failed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VaultDeleteOneLogin)->Arg(60'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backup file of `n` visits read on the import's thread and merged into a
// profile on the main thread; the profile holds the first 2000 already.
void BM_BackupHistoryImport(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  testing::TempDir temp;
  import::Backup file{.app = "LUMRA", .version = 1, .created = 1};
  file.history.emplace();
  for (std::int64_t i = 0; i < n; ++i)
    file.history->push_back({site(i), "Страница " + std::to_string(i), static_cast<std::uint64_t>(1'600'000'000 + i)});
  const fs::path path = temp.path() / "backup.json";
  write_text(path, import::backup_text(file));
  storage::Store base;
  base.history.assign(file.history->begin(), file.history->begin() + std::min<std::int64_t>(n, 2000));
  for (auto _ : state) {
    state.PauseTiming();
    storage::Store store = base;
    std::vector<std::string> parts;
    state.ResumeTiming();
    auto read = import::read_backup_file(path);
    if (!read) {
      state.SkipWithError(read.error().c_str());
      return;
    }
    import::apply_bookmarks_and_history(store, *read, false, parts);
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BackupHistoryImport)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sync file of `n` bookmarks, half of them held by the profile already
// (those without a title, so the file's title fills them in): read, merged
// and written back, as the sync's thread does.
void BM_SyncBookmarks(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  testing::TempDir temp;
  import::SyncFile remote{"LUMRA", 1, 1, {}, {}};
  std::vector<storage::Bookmark> local;
  for (std::int64_t i = 0; i < n; ++i) {
    remote.bookmarks.push_back({site(i), "Закладка " + std::to_string(i)});
    if (i % 2 == 0) local.push_back({site(i), ""});
  }
  const fs::path path = temp.path() / "lumra-sync.json";
  const fs::path out = temp.path() / "out" / "lumra-sync.json";
  if (!import::write_sync_file(path, remote)) {
    state.SkipWithError("write failed");
    return;
  }
  std::size_t added = 0;
  for (auto _ : state) {
    auto read = import::read_sync_file(path);
    if (!read) {
      state.SkipWithError(read.error().c_str());
      return;
    }
    auto merged = import::merge_sync(local, {}, *read);
    added = merged.bookmarks_added;
    const import::SyncFile file{"LUMRA", 1, 2, merged.bookmarks, merged.file_history};
    if (!import::write_sync_file(out, file)) state.SkipWithError("write failed");
  }
  state.counters["added"] = static_cast<double>(added);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SyncBookmarks)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The profile's bookmarks table rewritten with `n` bookmarks, as the end of
// an import from another browser or of a sync did on the main thread (the
// window answered nothing meanwhile); both now write on their own thread.
void BM_BookmarksTableRewrite(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  static testing::TempDir temp;
  // The process has one main database slot, filled once.
  if (!storage::main_db_filled()) {
    auto db = storage::open_main_db_at(temp.path() / "lumra.db", base::system_clock());
    if (!db || !storage::fill_main_db(std::move(*db))) {
      state.SkipWithError("no database");
      return;
    }
  }
  std::vector<storage::Bookmark> list;
  for (std::int64_t i = 0; i < n; ++i) list.push_back({site(i), "Закладка " + std::to_string(i)});
  for (auto _ : state) {
    if (auto failed = storage::rewrite_bookmarks_db(list)) state.SkipWithError(failed->c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BookmarksTableRewrite)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
