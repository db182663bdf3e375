/*
 * Carries out the password vault commands sent by the browser's own interface. run_vault_command
 * picks a handler by the command's name, and the handler works on the state in app.passwords.
 * Failures are reported as text in vault_error, app.status or both, and sync then shows the new
 * state. Changes to entries are made in the open list first and then handed to a save; delete and
 * undo take their change back if that save fails. The breach check and the CSV import do their
 * slow part on another thread, which works on copies and sends its result back instead of touching
 * App.
 */
#include "app/passwords/vault_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/events/event_queue.hpp"
#include "app/import_jobs.hpp"
#include "app/passwords/copied_password.hpp"
#include "app/passwords/page_bridge.hpp"
#include "app/passwords/vault_files.hpp"
#include "app/passwords/vault_ops.hpp"
#include "app/passwords/vault_saving.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/crypto_secret.hpp"
#include "base/text.hpp"
#include "platform/system/confirm_user.hpp"
#include "vault/breach_check.hpp"
#include "vault/csv_merge.hpp"
#include "vault/data_key.hpp"
#include "vault/entry_list.hpp"
#include "vault/key_file.hpp"
#include "vault/master_file.hpp"
#include "vault/open_vault.hpp"
#include "vault/never_list.hpp"
#include "vault/origin.hpp"
#include "vault/passwords_db.hpp"
#include "vault/password_csv.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::app::passwords {
namespace {

namespace fs = std::filesystem;
using chrome::ChromeCommand;

// Upper limit for one breach check, counted in list order: with 250 saved entries the first 200
// are checked and the last 50 are left out.
constexpr std::size_t kBreachCheckMax = 200;

void sync(App& app) { chrome::sync_chrome_ui(app); }

// The panel is named before the relayout so that the layout is computed with it open, and sync
// comes last to show both.
void open_panel_sync(App& app) {
  app.ui.open_panel = "passwords";
  tabs::relayout(app);
  sync(app);
}

// Entries taken out of the list go back to their places by id.
void put_back(std::vector<vault::VaultEntry>& entries, std::vector<vault::VaultEntry> taken) {
  // Appending first and sorting afterwards spares remembering old positions: a list 1, 4 that gets
  // back 2 and 3 becomes 1, 4, 2, 3 and then 1, 2, 3, 4. The whole list ends up in id order,
  // whatever its order was before.
  for (auto& e : taken) entries.push_back(std::move(e));
  std::ranges::stable_sort(entries, {}, &vault::VaultEntry::id);
}

void error_to_both(App& app, const std::string& text) {
  app.passwords.vault_error = text;
  app.status = text;
}

// A typed secret that is wiped when the handler is done with it.
struct TypedSecret {
  std::string text;
  // A field missing from the command becomes an empty text, so handlers treat "not sent" and "left
  // empty" alike.
  explicit TypedSecret(std::optional<std::string> in) : text(in.value_or("")) {}
  ~TypedSecret() { base::secure_zero(text.data(), text.size()); }
  // Deleting the copy operations also suppresses the implicit moves, so the object stays where it
  // was built and its destructor wipes that one text.
  TypedSecret(const TypedSecret&) = delete;
  TypedSecret& operator=(const TypedSecret&) = delete;
};

// Trims before cutting, so blanks at the front do not use up the allowance. The result is a string
// of its own because callers pass a temporary that is gone after the statement.
std::string trimmed_prefix(std::string_view text, std::size_t max_chars) {
  return std::string(base::utf8_prefix(base::trim(text), max_chars));
}

// Folds only A to Z, by shifting them to a to z; other bytes, including those of non-Latin
// letters, must match exactly. "AbC" equals "abc", while texts of different length are unequal
// without a look at their bytes.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return fold(x) == fold(y);
         });
}

// Null means either a closed vault or an unknown id. The pointer leads into the entries vector, so
// it must not be used after entries are added or erased, or after the vault is dropped.
vault::VaultEntry* find_entry(App& app, std::uint64_t id) {
  if (!app.passwords.vault) return nullptr;
  auto& entries = app.passwords.vault->entries;
  const auto it = std::ranges::find(entries, id, &vault::VaultEntry::id);
  return it == entries.end() ? nullptr : &*it;
}

// Confirms the person at the keyboard is this system's user before saved
// passwords leave the vault or its protection changes.
std::expected<void, std::string> confirm_user(App& app, const std::string& reason, const std::string& typed) {
  // Without a confirmation service the answer is a refusal, so callers that need proof stop here
  // instead of going on without it.
  if (!app.system.confirmation) return std::unexpected("Подтверждение пользователя недоступно на этом компьютере.");
  return platform::system::confirm_windows_user(*app.system.confirmation, reason, typed);
}

// Checks the master password against the open vault's key.
std::expected<void, std::string> check_master(App& app, std::string_view typed) {
  // Unwraps the key in the master file with the typed password and compares it with the key in
  // memory. The vault must be open: its key is read without a check.
  auto key = vault::unwrap_master_key(vault_dir(), typed);
  if (!key) return std::unexpected(key.error());
  // A file that unwraps to some other key than the open vault's also counts as a wrong password.
  if (!(*key == app.passwords.vault->key)) return std::unexpected("Неверный основной пароль.");
  return {};
}

void vault_create(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  TypedSecret password(c.text("password"));
  TypedSecret repeat(c.text("repeat"));
  // An empty password is a valid choice: the vault is then made without a master password, and the
  // length and repeat checks do not apply.
  if (!password.text.empty()) {
    // Counts characters, not bytes: six Cyrillic letters and two digits are 14 bytes in UTF-8 but
    // 8 characters, which is just enough.
    if (base::utf8_char_count(password.text) < 8) {
      pw.vault_error = "Основной пароль — минимум 8 символов.";
      return sync(app);
    }
    if (password.text != repeat.text) {
      pw.vault_error = "Пароли не совпадают.";
      return sync(app);
    }
  }
  // Must come before a key is made and written: a new key in place of an existing vault's key
  // would not open what was sealed with the old one.
  if (vault_exists()) {
    error_to_both(app, "Хранилище паролей уже создано.");
    return sync(app);
  }
  auto key = vault::new_data_key();
  if (!key) {
    error_to_both(app, key.error());
    return sync(app);
  }
  const auto dir = vault_dir();
  // The key itself is random either way; only its wrapping differs. Without a password the
  // protector wraps it, otherwise the master password does.
  auto wrapped = password.text.empty() ? vault::protect_passwords_key(dir, *key, vault_protector(app))
                                       : vault::save_master_password(dir, *key, password.text);
  if (!wrapped) {
    error_to_both(app, wrapped.error());
    return sync(app);
  }
  // The handle is dropped at the end of this if. Opening the database here shows that it can be
  // had before the vault is reported as created.
  if (auto db = vault::open_passwords_db_or_restore(vault::passwords_db_path(dir)); !db) {
    error_to_both(app, db.error());
    return sync(app);
  }
  // has_master repeats the test that chose the wrapping, since later handlers decide from it which
  // proof to ask for.
  keep_opened_vault(app, vault::VaultState{.entries = {}, .key = *key, .has_master = !password.text.empty()});
  app.status = "Хранилище паролей создано.";
  open_panel_sync(app);
}

void vault_unlock(App& app, const ChromeCommand& c) {
  TypedSecret password(c.text("password"));
  // A background save may still be writing; waiting for it lets the opening below read the rows it
  // stored.
  wait_for_vault_save(app);
  auto opened = vault::open_vault(vault_dir(), password.text, vault_protector(app));
  if (!opened) {
    error_to_both(app, opened.error());
  } else {
    keep_opened_vault(app, std::move(*opened));
    app.status = "Хранилище открыто.";
  }
  sync(app);
}

// Sets manual_lock to mark a lock the user asked for; vault_reset drops the vault too, but does
// not set it.
void vault_lock(App& app) {
  drop_vault(app);
  app.passwords.manual_lock = true;
  app.passwords.activity_at = app.now();
  app.status = "Хранилище паролей заблокировано.";
  sync(app);
}

// Adds an entry when id is 0 or missing, and edits the entry with that id otherwise. An edit may
// leave the password empty to keep the stored one, as long as the site stays the same.
void vault_save(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  // A true result is taken to mean that pw.vault is set now; the code below reads it without
  // asking again.
  if (!pw.vault && !vault_require_master(app, "")) {
    app.status = "Сначала открой хранилище паролей.";
    return open_panel_sync(app);
  }
  const std::uint64_t id = c.count("id").value_or(0);
  const std::string origin = vault::origin_from_site_input(c.text("origin").value_or(""));
  if (origin.empty()) {
    pw.vault_error = "Нужен адрес сайта вида https://example.com.";
    return sync(app);
  }
  TypedSecret password(c.text("password"));
  std::string kept;
  if (id != 0) {
    const auto* found = find_entry(app, id);
    if (!found) {
      pw.vault_error = "Запись не найдена. Обнови список паролей.";
      return sync(app);
    }
    if (password.text.empty()) {
      // Keeping the old password is refused once the site changes, so a stored password does not
      // move to another site unless it is typed again. A change of letter case alone does not
      // count as another site.
      if (!equal_ignoring_ascii_case(found->origin, origin)) {
        pw.vault_error = "Пароль пустой.";
        return sync(app);
      }
      // Copied out now, because found points into the list that the upsert below changes.
      kept = found->password;
    }
  } else if (password.text.empty()) {
    pw.vault_error = "Пароль пустой.";
    return sync(app);
  }
  vault::VaultEntry entry;
  entry.id = id;
  entry.origin = origin;
  entry.title = trimmed_prefix(c.text("title").value_or(""), 80);
  // An entry without a title is listed under its origin, so the title is not left blank.
  if (entry.title.empty()) entry.title = origin;
  entry.username = trimmed_prefix(c.text("username").value_or(""), 160);
  entry.note = trimmed_prefix(c.text("note").value_or(""), 1000);
  entry.password = password.text.empty() ? std::move(kept) : password.text;
  // The returned id names the row to write. The command's own id would not do, as it is 0 for a
  // new entry.
  const std::uint64_t stored = vault::upsert_entry(pw.vault->entries, std::move(entry));
  auto saved = vault_require_open(app, {.written = {stored}});
  pw.activity_at = app.now();
  if (saved) {
    pw.vault_error.clear();
    app.status = "Пароль для " + origin + " сохранён.";
  } else {
    error_to_both(app, saved.error());
  }
  vault_db(app);
  sync(app);
}

// Takes the entries out of the list, saves, and keeps them for vault_undo. Single and multiple
// deletion both come through here.
void vault_delete(App& app, const std::vector<std::uint64_t>& ids) {
  auto& pw = app.passwords;
  if (ids.empty()) return;
  std::vector<vault::VaultEntry> removed;
  vault::VaultRows rows;
  if (pw.vault) {
    auto& entries = pw.vault->entries;
    for (const auto id : ids) {
      // Searched afresh for each id, since erase invalidates iterators. Unknown and repeated ids
      // are skipped: with entries 1 and 3, the request 3, 3, 9 removes entry 3 once and records
      // one removed row.
      const auto it = std::ranges::find(entries, id, &vault::VaultEntry::id);
      if (it == entries.end()) continue;
      // Moved out before erase destroys its slot; this is the copy that undo or a failed save puts
      // back.
      removed.push_back(std::move(*it));
      entries.erase(it);
      rows.removed.push_back(id);
    }
  }
  auto saved = vault_require_open(app, std::move(rows));
  pw.activity_at = app.now();
  if (saved) {
    // Replaces the previous batch, so an undo brings back the latest successful deletion and not
    // earlier ones.
    pw.deleted = std::move(removed);
    app.status = pw.deleted.size() == 1 ? "Пароль удалён. Можно отменить."
                                        : "Удалено " + std::to_string(pw.deleted.size()) + " записей. Можно отменить.";
  } else {
    // The file still holds them: so does the list, or they would come back
    // at the next opening although the panel showed them gone.
    if (pw.vault) put_back(pw.vault->entries, std::move(removed));
    error_to_both(app, saved.error());
  }
  vault_db(app);
  sync(app);
}

// Writes the last deleted entries back under their old ids. The batch is cleared only after a
// successful save, so a failed undo can be tried again.
void vault_undo(App& app) {
  auto& pw = app.passwords;
  if (pw.deleted.empty()) return;
  // The entries an undo writes over (a login saved since under a freed
  // id), put back if it fails.
  std::vector<vault::VaultEntry> replaced;
  vault::VaultRows rows;
  if (pw.vault) {
    auto& entries = pw.vault->entries;
    for (const auto& e : pw.deleted) {
      if (const auto it = std::ranges::find(entries, e.id, &vault::VaultEntry::id); it != entries.end()) {
        replaced.push_back(*it);
      }
      // Each entry is copied, not moved, because pw.deleted must stay whole in case the save
      // fails.
      rows.written.push_back(vault::upsert_entry(entries, e));
    }
  }
  // Passed as a copy, unlike in vault_delete: the rollback below still needs rows.written to know
  // what to erase.
  auto saved = vault_require_open(app, rows);
  if (saved) {
    const auto n = pw.deleted.size();
    pw.deleted.clear();
    app.status = n < 2 ? "Удаление отменено." : "Восстановлено " + std::to_string(n) + " записей.";
  } else {
    if (pw.vault) {
      auto& entries = pw.vault->entries;
      // Rolls back in two steps. If deleted entry 5 was written over a newer login 5, this erases
      // the restored one, and put_back then returns the newer one from replaced.
      std::erase_if(entries, [&](const vault::VaultEntry& e) {
        return std::ranges::find(rows.written, e.id) != rows.written.end();
      });
      put_back(entries, std::move(replaced));
    }
    error_to_both(app, saved.error());
  }
  vault_db(app);
  sync(app);
}

// Asks for proof on each reveal, even if the vault is already open: the master password if there
// is one, otherwise a confirmation of the system user.
void vault_reveal(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  const auto id = c.count("id");
  if (!id) return;
  TypedSecret password(c.text("password"));
  if (!pw.vault && !vault_require_master(app, password.text)) return sync(app);
  const auto* entry = find_entry(app, *id);
  if (!entry) return;
  if (pw.vault->has_master) {
    if (password.text.empty()) {
      pw.vault_error = "Введи основной пароль, чтобы показать пароль.";
      return sync(app);
    }
    if (!check_master(app, password.text)) {
      pw.vault_error = "Неверный основной пароль.";
      return sync(app);
    }
  } else if (auto confirmed = confirm_user(app, "Показать пароль для " + entry->origin, c.text("winpass").value_or(""));
             !confirmed) {
    pw.vault_error = confirmed.error();
    return sync(app);
  }
  // Set only after the proof above has succeeded. It holds a copy of the password with the entry's
  // id and the time of the reveal.
  pw.revealed_password = RevealedPassword{entry->password, app.now(), entry->id};
  pw.vault_error.clear();
  pw.activity_at = app.now();
  sync(app);
}

// Set (first master password) and change share these steps.
void vault_set_master(App& app, const std::string& password, const std::string& repeat, const std::string& current,
                      const std::string& winpass, bool change) {
  // The change flag selects only the wording of messages. Which proof is needed depends on
  // has_master, so the "set" command cannot replace an existing master password without the
  // current one.
  auto& pw = app.passwords;
  if (password != repeat) {
    pw.vault_error = change ? "Новые основные пароли не совпадают." : "Основные пароли не совпадают.";
    return sync(app);
  }
  if (!pw.vault) {
    // The current password serves twice: here to open a closed vault, and below in check_master as
    // proof.
    if (!vault_require_master(app, current)) return sync(app);
    if (!pw.vault) {
      error_to_both(app, "хранилище закрыто");
      return sync(app);
    }
  }
  if (base::utf8_char_count(password) < 8) {
    error_to_both(app, "Основной пароль — минимум 8 символов.");
    return sync(app);
  }
  if (pw.vault->has_master) {
    if (auto checked = check_master(app, current); !checked) {
      error_to_both(app, checked.error());
      return sync(app);
    }
  } else if (auto confirmed = confirm_user(app, "Включить основной пароль", winpass); !confirmed) {
    // The vault opened by itself for this user: whoever sets its master
    // password must prove to be that user, as for reveal and export.
    error_to_both(app, confirmed.error());
    return sync(app);
  }
  // Wraps the same data key in the new password. The key does not change, so stored entries need
  // no new sealing.
  if (auto saved = vault::save_master_password(vault_dir(), pw.vault->key, password); !saved) {
    error_to_both(app, saved.error());
    return sync(app);
  }
  std::error_code ec;
  // Removed only after the master file has been written: in the other order, a failed write would
  // leave no wrapped key to open the vault with.
  fs::remove(vault::passwords_key_path(vault_dir()), ec);
  pw.vault->has_master = true;
  pw.vault_error.clear();
  app.status = change ? "Основной пароль изменён." : "Основной пароль включён.";
  sync(app);
}

void vault_remove_master(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  TypedSecret current(c.text("current"));
  if (!pw.vault) {
    if (!vault_require_master(app, current.text)) return sync(app);
    if (!pw.vault) {
      error_to_both(app, "хранилище закрыто");
      return sync(app);
    }
  }
  if (pw.vault->has_master) {
    if (auto checked = check_master(app, current.text); !checked) {
      error_to_both(app, checked.error());
      return sync(app);
    }
  }
  // The reverse of vault_set_master, with the same order: the key is first wrapped by the
  // protector, and only then does the master file go.
  if (auto kept = vault::protect_passwords_key(vault_dir(), pw.vault->key, vault_protector(app)); !kept) {
    error_to_both(app, kept.error());
    return sync(app);
  }
  std::error_code ec;
  fs::remove(vault::passwords_master_path(vault_dir()), ec);
  pw.vault->has_master = false;
  pw.vault_error.clear();
  app.status = "Основной пароль отключён. Хранилище защищено учётной записью пользователя.";
  sync(app);
}

void vault_reset(App& app) {
  auto& pw = app.passwords;
  // A save still running would bring the database back.
  wait_for_vault_save(app);
  const auto dir = vault_dir();
  // The database goes first, so a stop halfway leaves a key without entries rather than entries
  // without their key. The vault in memory stays open in that case, as drop_vault comes later.
  for (const auto& path : {vault::passwords_db_path(dir), vault::passwords_key_path(dir), vault::passwords_master_path(dir)}) {
    std::error_code ec;
    fs::remove(path, ec);
    // A missing file is no failure: switching the master password on removes the key file, and
    // switching it off removes the master file.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      app.status = "не удалось удалить хранилище: " + ec.message();
      return sync(app);
    }
  }
  // SQLite keeps its write-ahead log and shared memory beside the database under the -wal and -shm
  // names. They belong to the deleted database and not to a new one created under the same name.
  for (const char* extra : {"passwords.db-wal", "passwords.db-shm", "passwords.db.bak"}) {
    std::error_code ec;
    fs::remove(dir / extra, ec);
  }
  drop_vault(app);
  pw.has_vault = false;
  pw.vault_error.clear();
  pw.save_prompt.reset();
  pw.site_counts.clear();
  pw.never_sites.clear();
  pw.breach_results.clear();
  app.status = "Хранилище паролей удалено с этого ПК.";
  sync(app);
}

void vault_never_add(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  const std::string origin = vault::origin_from_site_input(c.text("origin").value_or(""));
  if (origin.empty()) return;
  wait_for_vault_save(app);  // its transaction would hold the table
  if (auto added = vault::add_never_site(vault_dir(), origin); !added) {
    pw.vault_error = added.error();
  } else {
    pw.save_prompt.reset();
    app.status = "LUMRA больше не будет предлагать сохранение для " + origin + ".";
    // If the command finds the small password menu open, the menu closes, and the layout must be
    // computed again without it.
    if (app.ui.open_panel == "pwmenu") {
      app.ui.open_panel.reset();
      tabs::relayout(app);
    }
  }
  // Read back after success and failure alike, so the panel shows what is stored rather than what
  // was asked for.
  pw.never_sites = vault::load_never_sites(vault_dir());
  sync(app);
}

void vault_never_remove(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  // Taken as sent: the panel sends the stored text back.
  wait_for_vault_save(app);
  if (auto removed = vault::remove_never_site(vault_dir(), c.text("origin").value_or("")); !removed) {
    pw.vault_error = removed.error();
  }
  pw.never_sites = vault::load_never_sites(vault_dir());
  sync(app);
}

// Runs on a detached thread, so it owns its arguments by value and reaches the application only
// through the event it sends.
void breach_worker(EventProxy proxy, std::vector<vault::BreachPair> pairs, std::string service) {
  auto run = vault::run_breach_check(std::move(pairs), service);
  BreachResult result;
  // The run fails as a whole only if nothing was answered. With 10 pairs and 0 answers the result
  // is the error; with 7 answers it is the records found, and the run's error text goes into
  // incomplete.
  if (run.answered == 0 && run.total > 0) {
    result.result = std::unexpected(run.error);
  } else {
    std::vector<BreachEntry> found;
    for (const auto& r : run.records) found.push_back({r.id, r.count});
    result.result = std::move(found);
    result.incomplete = run.error;
  }
  (void)send_app_event(proxy, std::move(result));
}

void vault_breach_check(App& app) {
  auto& pw = app.passwords;
  if (!app.store.settings.password_breach_check) {
    pw.breach_error = "Проверка утечек выключена. Включи её в настройках → Пароли.";
    return sync(app);
  }
  // One check at a time: a second command during a run is ignored.
  if (pw.breach_busy) return;
  if (!pw.vault && !vault_require_master(app, "")) return sync(app);
  std::vector<vault::BreachPair> pairs;
  for (const auto& e : pw.vault->entries) {
    if (pairs.size() == kBreachCheckMax) break;
    // Copies the id and password, so the list may change or the vault may close while the thread
    // works.
    pairs.push_back({e.id, e.password});
  }
  if (pairs.empty()) {
    pw.breach_results.clear();
    app.status = "Нет паролей для проверки.";
    return sync(app);
  }
  // Set before the thread starts, so that a further command is turned away above. If the thread
  // cannot be created no result will arrive, and the catch block takes the flag back.
  pw.breach_busy = true;
  pw.breach_error.clear();
  app.status = "Проверяю утечки в фоне…";
  try {
    std::thread(breach_worker, app.proxy, std::move(pairs), pw.breach_service).detach();
  } catch (const std::system_error& e) {
    pw.breach_busy = false;
    pw.breach_error = "Не удалось начать проверку утечек: " + std::string(e.what());
    app.status = pw.breach_error;
  }
  sync(app);
}

// Works in a fixed order: open the vault, prove the user, choose the file, and only then build the
// text. A refusal or a cancelled dialog therefore ends the export before any plain text of it
// exists.
void vault_export(App& app, const ChromeCommand& c) {
  auto& pw = app.passwords;
  TypedSecret password(c.text("password"));
  if (!pw.vault && !vault_require_master(app, password.text)) return sync(app);
  std::string reason;
  if (pw.vault->has_master) {
    if (password.text.empty()) {
      reason = "Введи основной пароль для экспорта.";
    } else if (!check_master(app, password.text)) {
      reason = "Неверный основной пароль.";
    }
  } else if (auto confirmed = confirm_user(app, "Экспорт паролей в CSV", c.text("winpass").value_or("")); !confirmed) {
    reason = confirmed.error();
  }
  if (!reason.empty()) {
    pw.vault_error = "Экспорт отменён: " + reason;
    return sync(app);
  }
  std::optional<fs::path> target;
  // Without a dialog service target stays empty, which is handled like a cancelled dialog.
  if (app.system.dialogs) {
    target = app.system.dialogs->save_file({.title = "Экспорт паролей LUMRA",
                                            .filters = {{"CSV", {"*.csv"}}},
                                            .default_name = "lumra-passwords.csv",
                                            .folder = std::nullopt});
  }
  if (!target) {
    app.status = "Экспорт отменён.";
    return sync(app);
  }
  std::string text = vault::export_passwords_csv(pw.vault->entries);
  // Every password in the clear: readable by this user only.
  auto written = vault::write_private_file(
      *target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Wiped right after the write and before its result is looked at, so a failed write does not
  // skip it.
  base::secure_zero(text.data(), text.size());
  app.status = written ? "Экспортировано " + std::to_string(pw.vault->entries.size()) + " записей в " +
                             target->string() + ". Файл не защищён — удали его после переноса."
                       : "Не удалось записать CSV: " + written.error();
  sync(app);
}

std::optional<fs::path> ask_csv_file(App& app) {
  if (!app.system.dialogs) return std::nullopt;
  return app.system.dialogs->open_file(
      {.title = "Импорт паролей из CSV", .filters = {{"CSV", {"*.csv"}}}, .folder = std::nullopt});
}

// The size limit is 32 << 20 = 33,554,432 bytes, or 32 MiB; a failed read comes back as the
// reader's own error text.
std::expected<std::string, std::string> read_csv_file(const fs::path& path) {
  // A password export of thousands of logins is well under this.
  auto text = vault::read_whole_file(path, std::size_t{32} << 20);
  if (!text) return std::unexpected(text.error());
  if (!base::is_valid_utf8(*text)) {
    // A file refused for its encoding has been read into memory all the same, so its text is wiped
    // here too.
    base::secure_zero(text->data(), text->size());
    return std::unexpected("файл не в кодировке UTF-8");
  }
  return text;
}

// The chosen CSV file's rows; on failure the status text, with `parse_prefix`
// before a parse error. The file's text is wiped once parsed.
std::expected<std::vector<vault::CsvLogin>, std::string> csv_rows(const std::filesystem::path& path,
                                                                  std::string_view parse_prefix) {
  auto text = read_csv_file(path);
  if (!text) return std::unexpected("Не удалось прочитать CSV: " + text.error());
  auto rows = vault::import_passwords_csv(*text);
  // Comes before the check of rows, so the text is wiped after a parse error as well. The rows own
  // their strings and are not affected.
  base::secure_zero(text->data(), text->size());
  if (!rows) return std::unexpected(std::string(parse_prefix) + rows.error());
  return rows;
}

// Logins on their way from the reading thread to the vault, wiped when dropped.
struct CsvLogins {
  std::vector<vault::CsvLogin> rows;
  ~CsvLogins() {
    for (auto& row : rows) base::secure_zero(row.password.data(), row.password.size());
  }
};

using CsvMergeFinish = void (*)(App&, vault::CsvMergeApplied&);

// Reads, parses and matches the file on an import's thread, against the
// saved logins as they are now; the main thread then only stores the
// result (if the vault is still open) and `finish` hands it to the save.
void import_csv_file(App& app, const fs::path& path, std::string parse_prefix, vault::CsvMerge rule,
                     CsvMergeFinish finish) {
  // The vault must be open. The snapshot is taken here, before the thread starts, because the main
  // thread may change the list while the file is matched. The shared pointer keeps the closure
  // that carries it copyable.
  auto snapshot = std::make_shared<vault::MergeSnapshot>(vault::take_merge_snapshot(app.passwords.vault->entries));
  (void)start_import(app, "Импорт паролей", [path, parse_prefix, rule, snapshot, finish](ImportProgress&) -> ImportStep {
    auto rows = csv_rows(path, parse_prefix);
    if (!rows) return [error = rows.error()](App& app) {
      app.status = error;
      sync(app);
    };
    CsvLogins logins{std::move(*rows)};
    // Moves the snapshot out, so this step can run only once. The plan outlives logins, whose
    // passwords are wiped at the end of the step, and must not point into them.
    auto plan = std::make_shared<vault::CsvMergePlan>(vault::plan_csv_merge(std::move(*snapshot), logins.rows, rule));
    return [plan, finish](App& app) {
      // The vault may have been locked or reset while the file was read, so it is looked up again
      // instead of being carried along.
      if (!app.passwords.vault) {
        app.status = "Хранилище паролей закрылось до конца импорта — пароли не добавлены. Повтори импорт.";
        return sync(app);
      }
      auto& entries = app.passwords.vault->entries;
      // Taken before the merge, so it is the index of the first appended entry: with 40 saved
      // logins and 3 added, the new ones are at 40 to 42.
      const std::size_t first_new = entries.size();
      auto applied = vault::apply_csv_merge(entries, *plan);
      vault_db_after_appending(app, first_new);
      finish(app, applied);
    };
  });
}

// Tens of thousands of rows take seconds to seal and write: the save runs
// on a worker, and the counts are told once it has reached the disk.
void merge_into_vault_panel(App& app, vault::CsvMergeApplied& applied) {
  // Copied by value because the callback can run after applied is gone, and its stored rows are
  // moved into the save.
  const auto counts = applied.counts;
  save_vault_rows_in_background(app, "Сохранение паролей", std::move(applied.stored),
                                [counts](App& app, const std::expected<void, std::string>& saved) {
    if (saved) {
      app.passwords.vault_error.clear();
      app.status =
          "Импортировано " + std::to_string(counts.added) + ", пропущено " + std::to_string(counts.skipped) + ".";
    } else {
      error_to_both(app, saved.error());
    }
    sync(app);
  });
}

void vault_import(App& app) {
  auto& pw = app.passwords;
  if (!pw.vault && !vault_require_master(app, "")) return open_panel_sync(app);
  const auto path = ask_csv_file(app);
  if (!path) {
    app.status = "Импорт отменён.";
    return sync(app);
  }
  // Uses the rule that only adds unknown logins; import_passwords passes the one that also updates
  // saved ones.
  import_csv_file(app, *path, "CSV не разобран: ", vault::CsvMerge::add_unknown, merge_into_vault_panel);
}

// The import panel's variant: a row for a saved site and username updates it.
void merge_from_import_panel(App& app, vault::CsvMergeApplied& applied) {
  const auto counts = applied.counts;
  app.passwords.activity_at = app.now();
  save_vault_rows_in_background(app, "Сохранение паролей", std::move(applied.stored),
                                [counts](App& app, const std::expected<void, std::string>& saved) {
    // The merge into the open list came before this save, so the failure text says that the logins
    // were imported but not stored.
    app.status = saved ? "Пароли: +" + std::to_string(counts.added) + ", обновлено " +
                             std::to_string(counts.updated) + ", пропущено " + std::to_string(counts.skipped) +
                             ". Удали CSV-файл."
                       : "Пароли импортированы, но хранилище не сохранилось: " + saved.error();
    sync(app);
  });
}

void import_passwords(App& app) {
  auto& pw = app.passwords;
  if (!pw.vault && !vault_require_master(app, "")) {
    app.status = "Сначала открой хранилище паролей, потом повтори импорт.";
    return open_panel_sync(app);
  }
  const auto path = ask_csv_file(app);
  // A cancelled dialog ends silently here, while vault_import reports it in the status.
  if (!path) return;
  import_csv_file(app, *path, "", vault::CsvMerge::update_same_login, merge_from_import_panel);
}

}  // namespace

// True means that the name was recognised, not that the command succeeded; a known command without
// its needed id also returns true and does nothing. False, for another owner or an unknown name,
// leaves the command to the caller.
bool run_vault_command(App& app, const ChromeCommand& c) {
  if (c.owner != chrome::Owner::vault) return false;
  const std::string& n = c.name;
  if (n == "vaultCreate") {
    vault_create(app, c);
  } else if (n == "vaultUnlock") {
    vault_unlock(app, c);
  } else if (n == "vaultLock") {
    vault_lock(app);
  } else if (n == "vaultSave") {
    vault_save(app, c);
  } else if (n == "vaultDelete") {
    if (const auto id = c.count("id")) vault_delete(app, {*id});
  } else if (n == "vaultDeleteMany") {
    // A missing list becomes an empty one, on which vault_delete returns at once.
    vault_delete(app, chrome::collect_entry_ids(c.json("ids").value_or("[]")));
  } else if (n == "vaultUndo") {
    vault_undo(app);
  } else if (n == "vaultReveal") {
    vault_reveal(app, c);
  } else if (n == "vaultCopied") {
    if (const auto id = c.count("id")) note_password_copied(app, *id);
  } else if (n == "vaultHide") {
    app.passwords.revealed_password.reset();
    sync(app);
  } else if (n == "vaultSetMaster") {
    TypedSecret password(c.text("password")), repeat(c.text("repeat")), current(c.text("current"));
    vault_set_master(app, password.text, repeat.text, current.text, c.text("winpass").value_or(""), false);
  } else if (n == "vaultChangeMaster") {
    TypedSecret old(c.text("old")), password(c.text("new")), repeat(c.text("repeat"));
    // Sends no system password: a vault that has a master password is checked against the old one
    // instead.
    vault_set_master(app, password.text, repeat.text, old.text, "", true);
  } else if (n == "vaultRemoveMaster") {
    vault_remove_master(app, c);
  } else if (n == "vaultReset") {
    vault_reset(app);
  } else if (n == "vaultNeverAdd") {
    vault_never_add(app, c);
  } else if (n == "vaultNeverRemove") {
    vault_never_remove(app, c);
  } else if (n == "vaultBreachCheck") {
    vault_breach_check(app);
  } else if (n == "vaultExport") {
    vault_export(app, c);
  } else if (n == "vaultFill") {
    if (const auto id = c.count("id")) vault_fill(app, *id);
  } else if (n == "vaultFillCurrent") {
    vault_fill_current(app);
  } else if (n == "vaultPromptSave") {
    // A missing serial is passed on as 0, here and for the other two answers to an offer, and
    // page_bridge matches it against the offer.
    save_offered(app, c.count("serial").value_or(0));
  } else if (n == "vaultPromptNever") {
    never_offered(app, c.count("serial").value_or(0));
  } else if (n == "vaultPromptDismiss") {
    dismiss_offered(app, c.count("serial").value_or(0));
  } else if (n == "vaultGenerate") {
    generate_in_page(app);
  } else if (n == "vaultImport") {
    vault_import(app);
  } else if (n == "importPasswords") {
    import_passwords(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::passwords
