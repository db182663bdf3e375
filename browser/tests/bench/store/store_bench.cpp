// Loading and saving a profile's store.json with 200 tabs kept in saved sets
// and workspaces, plus the everyday lists, as the start-up load and every
// settings change do.

#include <benchmark/benchmark.h>

#include <string>

#include "storage/normalize.hpp"
#include "storage/store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace lumra::storage;

SessionTab make_tab(int i) {
  SessionTab tab;
  tab.url = "https://site" + std::to_string(i) + ".example/path/to/page?id=" + std::to_string(i * 7);
  tab.title = "Страница номер " + std::to_string(i) + " — заголовок";
  // Every third tab has a group and the rest have an empty one, so both cases reach the file.
  tab.group = i % 3 == 0 ? "Работа" : "";
  tab.scroll_y = 1234.5 + i;
  // Five entries per tab, 1,000 over the whole store, each repeating the full URL. nav_pos below
  // is the index of the last one and must change with this count.
  for (int h = 0; h < 5; ++h) tab.nav_history.push_back(tab.url + "&back=" + std::to_string(h));
  tab.nav_pos = 4;
  tab.favicon = "https://site" + std::to_string(i) + ".example/favicon.ico";
  return tab;
}

// 200 tabs: 100 in 10 saved sets and 100 in 10 workspaces.
Store make_store() {
  Store store = default_store();
  // Runs on through both loops: the saved sets take tabs 0 to 99 and the workspaces 100 to 199, so
  // no URL is used twice.
  int n = 0;
  for (int s = 0; s < 10; ++s) {
    SavedSet set{"Набор " + std::to_string(s), {}, 1700000000u + static_cast<unsigned>(s)};
    for (int t = 0; t < 10; ++t) set.tabs.push_back(make_tab(n++));
    store.saved_sets.push_back(std::move(set));
  }
  for (int w = 0; w < 10; ++w) {
    // Ids count from 1, one per workspace.
    Workspace ws{static_cast<std::uint64_t>(w + 1), "Пространство " + std::to_string(w), "star", {}, 0};
    for (int t = 0; t < 10; ++t) ws.tabs.push_back(make_tab(n++));
    store.workspaces.push_back(std::move(ws));
  }
  for (int i = 0; i < 50; ++i) store.site_rules.push_back({"host" + std::to_string(i) + ".example", true, i % 2 == 0, 5});
  // Roles alternate, starting with the user; the 40 messages add 16,000 characters of text.
  for (int i = 0; i < 40; ++i) store.ai_history.push_back({i % 2 ? "assistant" : "user", std::string(400, 'x')});
  store.settings.ms_exceptions = {"a.example", "b.example", "c.example"};
  return store;
}

// The store is built once and stays const, so each pass produces the same text and the last size
// stands for all of them.
void BM_WriteStoreText(benchmark::State& state) {
  const Store store = make_store();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = store_file_text(store, HistoryPlace::main_database);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteStoreText);

void BM_ParseStoreText(benchmark::State& state) {
  // Written with the same history place as in BM_WriteStoreText, so both benchmarks handle the
  // same text and their throughput can be compared.
  const std::string text = store_file_text(make_store(), HistoryPlace::main_database);
  for (auto _ : state) {
    auto store = lumra::json::parse<Store>(text);
    if (!store) state.SkipWithError(store.error().c_str());
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseStoreText);

// The start-up path: read the file, keep the backup copy, normalise.
void BM_LoadStoreFile(benchmark::State& state) {
  lumra::testing::TempDir dir;
  // The load needs a file to read, so one is saved before the timing starts.
  save_store_file(make_store(), dir.path(), "default", HistoryPlace::main_database);
  for (auto _ : state) {
    LoadedStore loaded = load_store_with_backup(dir.path(), "default");
    // Normalising changes the loaded store in place, so each pass starts again from a fresh load.
    normalize_store(loaded.store);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadStoreFile)->Unit(benchmark::kMicrosecond);

// A save after a change: serialise, compare, write a temporary file, flush
// and rename.
void BM_SaveChangedStore(benchmark::State& state) {
  lumra::testing::TempDir dir;
  Store store = make_store();
  std::uint64_t stamp = 0;
  for (auto _ : state) {
    // A new value each pass keeps the text different from the file on disk. Without it, every save
    // after the first would find nothing changed and measure the same as BM_SaveUnchangedStore.
    store.last_clean = ++stamp;
    benchmark::DoNotOptimize(save_store_file(store, dir.path(), "default", HistoryPlace::main_database));
  }
}
BENCHMARK(BM_SaveChangedStore)->Unit(benchmark::kMicrosecond);

// A save that changes nothing on disk: serialise, read and compare only.
void BM_SaveUnchangedStore(benchmark::State& state) {
  lumra::testing::TempDir dir;
  const Store store = make_store();
  // This first save puts the matching file in place. Without it the first timed pass would find no
  // file and have to write one.
  save_store_file(store, dir.path(), "default", HistoryPlace::main_database);
  for (auto _ : state) {
    // The store is const, so the text matches the file on every pass.
    benchmark::DoNotOptimize(save_store_file(store, dir.path(), "default", HistoryPlace::main_database));
  }
}
BENCHMARK(BM_SaveUnchangedStore)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
