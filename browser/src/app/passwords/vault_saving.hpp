#pragma once

// A save of the open vault on a worker, for lists large enough that sealing
// every login would hold the window for seconds (a large CSV import). The
// worker writes a copy of the vault as it stood, or of the logins an import
// stored; the vault itself stays in the App alone. While that write runs,
// whatever reads or writes the vault's files first waits for it, so a later
// save always lands after it and the later state wins; the run's end waits
// for it too.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vault/vault_entry.hpp"

namespace lumra::app {
struct App;

// One save on its way to the disk, shared by the worker and the main thread.
struct VaultSaveRun {
  std::uint64_t number = 0;  // the save's place among all saves of the vault

  void finish(std::expected<void, std::string> result);
  // Blocks until the worker has finished; its outcome.
  [[nodiscard]] std::expected<void, std::string> wait();

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::expected<void, std::string> result_;
};
// Holds the saves' writes back while shut: a test acts on the window while
// a save is known to be running, however fast the machine writes.
class VaultSaveGate {
 public:
  void shut();
  void open();
  // Blocks the calling worker while the gate is shut.
  void pass();

 private:
  std::mutex mutex_;
  std::condition_variable open_cv_;
  bool shut_ = false;
};
}  // namespace lumra::app

namespace lumra::app::passwords {

// Told on the main thread how a save on a worker ended: saved when its own
// write reached the disk or a later save of the vault did.
using VaultSaveReport = std::function<void(App&, const std::expected<void, std::string>& saved)>;

// Writes the open vault as it is now on an import's thread, which shows
// "{label}: {rows} из {all}…" meanwhile; `report` runs when it is done. The
// vault must be open.
void save_vault_in_background(App& app, std::string label, VaultSaveReport report);

// As save_vault_in_background, writing only the rows of `stored` (logins
// as the list holds them, copied off the main thread): an import's new and
// changed logins. When an earlier save did not reach the disk the whole
// list is written instead.
void save_vault_rows_in_background(App& app, std::string label, std::vector<vault::VaultEntry> stored,
                                   VaultSaveReport report);

// Returns once no save of the vault runs on a worker.
void wait_for_vault_save(App& app);

// A save of the vault with the next number; `saved` its outcome.
[[nodiscard]] std::uint64_t next_vault_save(App& app);
void note_vault_saved(App& app, std::uint64_t number, bool saved);

}  // namespace lumra::app::passwords
