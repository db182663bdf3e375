// Speed of the vault's costly steps: unlocking with the master password
// (Argon2id with the parameters written into every master file) and sealing
// and opening the fields of many entries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "vault/data_key.hpp"
#include "vault/entry_list.hpp"
#include "vault/field_seal.hpp"
#include "vault/master_file.hpp"
#include "vault/passwords_db.hpp"

namespace {

using namespace lumra;

void BM_MasterPasswordUnlock(benchmark::State& state) {
  // The folder, the key and the saved master file are made once, before the loop, so only
  // unwrapping is timed. Each pass must use the password that was saved, or it would time the
  // refusal instead.
  testing::TempDir temp;
  const auto key = vault::new_data_key().value();
  if (!vault::save_master_password(temp.path(), key, "correct horse battery staple")) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    auto unwrapped = vault::unwrap_master_key(temp.path(), "correct horse battery staple");
    benchmark::DoNotOptimize(unwrapped);
  }
}
BENCHMARK(BM_MasterPasswordUnlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each text differs by its index and barely in length: index 0 gives 27 bytes, index 999 gives 29,
// so no field dominates the timing.
std::vector<std::string> sample_fields(std::size_t count) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < count; ++i) fields.push_back("user" + std::to_string(i) + "@example.com-Pa55w0rd!");
  return fields;
}

void BM_Seal1000Fields(benchmark::State& state) {
  const auto key = vault::new_data_key().value();
  const auto fields = sample_fields(1000);
  for (auto _ : state) {
    for (const auto& f : fields) benchmark::DoNotOptimize(vault::seal_field(key, f));
  }
  // The 1000 must match the count given to sample_fields, or the reported items per second would
  // be wrong.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Seal1000Fields)->Unit(benchmark::kMillisecond);

void BM_Open1000Fields(benchmark::State& state) {
  const auto key = vault::new_data_key().value();
  std::vector<std::string> sealed;
  // Sealing happens ahead of the timed loop, under the same key that opens the fields later;
  // value() throws if a seal fails, so no bad input is timed.
  for (const auto& f : sample_fields(1000)) sealed.push_back(vault::seal_field(key, f).value());
  for (auto _ : state) {
    for (const auto& s : sealed) benchmark::DoNotOptimize(vault::open_field(key, s));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Open1000Fields)->Unit(benchmark::kMillisecond);

// The whole-table rewrite and load that every change and every unlock pay.
void BM_RewriteAndLoad1000Entries(benchmark::State& state) {
  testing::TempDir temp;
  vault::VaultState open{.entries = {}, .key = vault::new_data_key().value(), .has_master = false};
  for (int i = 0; i < 1000; ++i) {
    vault::VaultEntry e;
    e.origin = "https://site" + std::to_string(i) + ".example";
    e.username = "user" + std::to_string(i);
    e.password = "Pa55w0rd!" + std::to_string(i);
    // Every origin and username is distinct, so no upsert replaces an earlier entry and the table
    // reaches its full 1000 rows.
    vault::upsert_entry(open.entries, std::move(e));
  }
  for (auto _ : state) {
    if (!vault::write_vault_entries(temp.path(), open)) state.SkipWithError("write failed");
    auto loaded = vault::load_vault_entries(temp.path(), open.key);
    benchmark::DoNotOptimize(loaded);
  }
}
// Wall time is reported because waiting on the disk is part of the cost and CPU time would leave
// it out.
BENCHMARK(BM_RewriteAndLoad1000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
