#include "app/passwords/vault_saving.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "app/import_jobs.hpp"
#include "app/passwords/vault_ops.hpp"
#include "base/crypto_secret.hpp"
#include "base/log.hpp"
#include "vault/passwords_db.hpp"

namespace lumra::app {

void VaultSaveRun::finish(std::expected<void, std::string> result) {
  {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
  }
  done_cv_.notify_all();
}

std::expected<void, std::string> VaultSaveRun::wait() {
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [this] { return done_; });
  return result_;
}

void VaultSaveGate::shut() {
  std::lock_guard lock(mutex_);
  shut_ = true;
}

void VaultSaveGate::open() {
  {
    std::lock_guard lock(mutex_);
    shut_ = false;
  }
  open_cv_.notify_all();
}

void VaultSaveGate::pass() {
  std::unique_lock lock(mutex_);
  open_cv_.wait(lock, [this] { return !shut_; });
}

}  // namespace lumra::app

namespace lumra::app::passwords {
namespace {

// The worker's copy of the vault, wiped when it is dropped.
struct VaultCopy {
  vault::VaultState state;
  ~VaultCopy() {
    for (auto& e : state.entries) {
      for (std::string* s : {&e.password, &e.username, &e.note}) base::secure_zero(s->data(), s->size());
    }
  }
};

// A save of the open vault; whether it or a later one reached the disk.
std::expected<void, std::string> outcome_of(App& app, const VaultSaveRun& run,
                                            std::expected<void, std::string> own) {
  note_vault_saved(app, run.number, own.has_value());
  if (!own && app.passwords.saved_through > run.number) return {};
  return own;
}

}  // namespace

std::uint64_t next_vault_save(App& app) { return ++app.passwords.saves_taken; }

void note_vault_saved(App& app, std::uint64_t number, bool saved) {
  if (saved) app.passwords.saved_through = std::max(app.passwords.saved_through, number);
}

namespace {

// Starts the write of `copy` on an import's thread: the rows `rows` names,
// or the whole list when there are none.
void start_save(App& app, std::string label, std::shared_ptr<VaultCopy> copy, std::optional<vault::VaultRows> rows,
                VaultSaveReport report) {
  auto& pw = app.passwords;
  auto run = std::make_shared<VaultSaveRun>();
  run->number = next_vault_save(app);
  const auto write = [dir = vault_dir(), copy, rows](const vault::WriteProgress& progress) {
    return rows ? vault::write_vault_rows(dir, copy->state, *rows, progress)
                : vault::write_vault_entries(dir, copy->state, progress);
  };
  ImportWork work = [write, run, report, gate = pw.save_gate](ImportProgress& progress) -> ImportStep {
    if (gate) gate->pass();
    run->finish(write([&](std::size_t done, std::size_t total) { progress.set(done, total); }));
    return [run, report](App& app) {
      if (app.passwords.save_run == run) app.passwords.save_run.reset();
      auto outcome = outcome_of(app, *run, run->wait());
      // Deleted meanwhile: the deletion's own status stands.
      if (app.passwords.has_vault) report(app, outcome);
    };
  };
  // Kept only once its thread runs: a run that never started would be
  // waited for forever. Its step comes after this in any case.
  if (start_import(app, std::move(label), std::move(work))) {
    pw.save_run = run;
  } else {
    // Another import holds the status line: this save waits for no one.
    report(app, outcome_of(app, *run, write({})));
  }
}

}  // namespace

void save_vault_in_background(App& app, std::string label, VaultSaveReport report) {
  wait_for_vault_save(app);
  auto copy = std::make_shared<VaultCopy>();
  copy->state = *app.passwords.vault;
  start_save(app, std::move(label), std::move(copy), std::nullopt, std::move(report));
}

void save_vault_rows_in_background(App& app, std::string label, std::vector<vault::VaultEntry> stored,
                                   VaultSaveReport report) {
  auto& pw = app.passwords;
  auto copy = std::make_shared<VaultCopy>();
  copy->state.entries = std::move(stored);
  wait_for_vault_save(app);
  // A save that failed left the disk behind the list: the whole list goes.
  if (pw.saved_through < pw.saves_taken) return save_vault_in_background(app, std::move(label), std::move(report));
  copy->state.key = pw.vault->key;
  copy->state.has_master = pw.vault->has_master;
  vault::VaultRows rows;
  rows.written.reserve(copy->state.entries.size());
  for (const auto& e : copy->state.entries) rows.written.push_back(e.id);
  start_save(app, std::move(label), std::move(copy), std::move(rows), std::move(report));
}

void wait_for_vault_save(App& app) {
  auto run = std::move(app.passwords.save_run);
  if (!run) return;
  log_info("хранилище паролей: жду конца записи на диск");
  note_vault_saved(app, run->number, run->wait().has_value());
}

}  // namespace lumra::app::passwords
