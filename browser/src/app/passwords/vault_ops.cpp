/*
 * Opens, saves and drops the vault held in app.passwords, and keeps per-site login counts that
 * still answer after it is dropped. An opening runs from vault_require_master through open_vault
 * to keep_opened_vault, which stores the state and has vault_db recount. A change is made in the
 * list in memory first; vault_require_open then writes it, and saves_taken against saved_through
 * tells whether the disk had fallen behind. Opening and writing first wait for a save still
 * running on a worker.
 */
#include "app/passwords/vault_ops.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/passwords/vault_saving.hpp"
#include "base/crypto_secret.hpp"
#include "base/log.hpp"
#include "storage/profile_paths.hpp"
#include "vault/entry_list.hpp"
#include "vault/never_list.hpp"
#include "vault/open_vault.hpp"
#include "vault/origin.hpp"
#include "vault/passwords_db.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::app::passwords {
namespace {

// Stands in when the user's secret protection could not be set up: a vault
// without a master password then cannot open, and says why.
class NoProtector final : public platform::secrets::SecretProtector {
 public:
  std::expected<base::Bytes, std::string> protect(std::span<const std::uint8_t>,
                                                  std::span<const std::uint8_t>) override {
    return std::unexpected("защита секретов пользователя недоступна");
  }
  std::expected<base::SecretBytes, std::string> unprotect(std::span<const std::uint8_t>,
                                                          std::span<const std::uint8_t>) override {
    return std::unexpected("защита секретов пользователя недоступна");
  }
};

void wipe_entries(std::vector<vault::VaultEntry>& entries) {
  for (auto& e : entries) {
    for (std::string* s : {&e.password, &e.username, &e.note}) base::secure_zero(s->data(), s->size());
  }
}

}  // namespace

platform::secrets::SecretProtector& vault_protector(App& app) {
  // Static, because callers get a reference that must outlive this call.
  static NoProtector none;
  return app.passwords.protector ? *app.passwords.protector : none;
}

std::filesystem::path vault_dir() { return storage::current_profile_dir(); }

void keep_opened_vault(App& app, vault::VaultState state) {
  auto& pw = app.passwords;
  // Wiped before the assignment, which would otherwise release the old strings with their text
  // still in memory.
  if (pw.vault) wipe_entries(pw.vault->entries);
  pw.vault = std::move(state);
  pw.has_vault = true;
  pw.vault_error.clear();
  pw.activity_at = app.now();
  pw.manual_lock = false;
  vault_db(app);
}

bool vault_require_master(App& app, std::string_view master_password) {
  auto& pw = app.passwords;
  if (pw.vault) return true;
  std::error_code ec;
  // Refused before any waiting or opening is done. If the lookup itself fails, the file counts as
  // absent and open_vault decides.
  if (master_password.empty() && std::filesystem::exists(vault::passwords_master_path(vault_dir()), ec)) {
    pw.vault_error = "Нужен основной пароль.";
    return false;
  }
  wait_for_vault_save(app);
  auto opened = vault::open_vault(vault_dir(), master_password, vault_protector(app));
  if (!opened) {
    pw.vault_error = opened.error();
    return false;
  }
  keep_opened_vault(app, std::move(*opened));
  return true;
}

std::expected<void, std::string> vault_require_open(App& app, vault::VaultRows rows) {
  auto& pw = app.passwords;
  if (!pw.vault) return std::unexpected("хранилище закрыто");
  // After a save still on a worker: this state is the later one.
  wait_for_vault_save(app);
  // A save that failed left the disk behind the list: the whole list goes.
  const bool behind = pw.saved_through < pw.saves_taken;
  // Taken only after `behind` is computed, since it raises saves_taken. With both counters at 4
  // this save becomes 5; if it fails, saved_through stays at 4 and the next save writes the whole
  // list.
  const std::uint64_t number = next_vault_save(app);
  auto written = behind ? vault::write_vault_entries(vault_dir(), *pw.vault)
                        : vault::write_vault_rows(vault_dir(), *pw.vault, rows);
  note_vault_saved(app, number, written.has_value());
  if (!written) return written;
  // The list keeps the database's order, by id, as an opening reads it.
  auto& entries = pw.vault->entries;
  // Sorting moves entries, so indexes and references into the list taken before this call may no
  // longer fit.
  if (!std::ranges::is_sorted(entries, {}, &vault::VaultEntry::id)) {
    std::ranges::stable_sort(entries, {}, &vault::VaultEntry::id);
  }
  return {};
}

void note_vault_used(App& app, std::uint64_t id) {
  auto& pw = app.passwords;
  if (!pw.vault) return;
  vault::touch_last_used(pw.vault->entries, id);
  const auto it = std::ranges::find(pw.vault->entries, id, &vault::VaultEntry::id);
  if (it == pw.vault->entries.end()) return;
  wait_for_vault_save(app);
  // Takes no save number, so a failure is only logged and does not make the next save write the
  // whole list.
  if (auto noted = vault::write_last_used(vault_dir(), id, it->last_used); !noted) {
    log_warn("хранилище паролей: время входа не записано: " + noted.error());
  }
}

void vault_db(App& app) {
  auto& pw = app.passwords;
  pw.site_counts.clear();
  if (pw.vault) {
    for (const auto& e : pw.vault->entries) ++pw.site_counts[e.origin];
  }
  pw.never_sites = vault::load_never_sites(vault_dir());
}

void vault_db_after_appending(App& app, std::size_t first_new) {
  auto& pw = app.passwords;
  if (!pw.vault) return vault_db(app);
  const auto& entries = pw.vault->entries;
  // Entries below first_new must be counted already: with first_new 3 and 5 entries, only indexes
  // 3 and 4 are added.
  for (std::size_t i = first_new; i < entries.size(); ++i) ++pw.site_counts[entries[i].origin];
  pw.never_sites = vault::load_never_sites(vault_dir());
}

std::uint64_t vault_site_count(const App& app, std::string_view origin) {
  if (origin.empty()) return 0;
  const bool subdomains = app.store.settings.password_subdomains;
  const auto& pw = app.passwords;
  if (pw.vault) return vault::filter_entries_by_origin(pw.vault->entries, origin, subdomains).size();
  // With the vault locked, matching sites are summed from the counts: two sites holding 2 and 3
  // logins give 5.
  std::uint64_t sum = 0;
  for (const auto& [site, count] : pw.site_counts) {
    if (vault::origin_matches(site, origin, subdomains)) sum += count;
  }
  return sum;
}

void drop_vault(App& app) {
  auto& pw = app.passwords;
  // site_counts and has_vault are left alone, so a locked vault is still known and counted.
  if (pw.vault) wipe_entries(pw.vault->entries);
  pw.vault.reset();
  pw.revealed_password.reset();
}

void on_vault_panel_opened(App& app) {
  app.passwords.activity_at = app.now();
  // A vault locked by hand stays locked here until keep_opened_vault clears the flag. A failed
  // attempt shows only through vault_error.
  if (!app.passwords.vault && !app.passwords.manual_lock) (void)vault_require_master(app, "");
}

}  // namespace lumra::app::passwords
