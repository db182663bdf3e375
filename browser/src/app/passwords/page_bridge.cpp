/*
 * Carries logins between the script injected into a page and the password vault.
 * handle_password_bridge checks a message and hands it to on_hello, on_list or on_submit; a submit
 * may leave an offer in save_prompt, of which there is one at a time. The browser's panel answers
 * that offer through save_offered, never_offered or dismiss_offered, matched by its serial.
 * vault_fill and vault_fill_current work the other way, from the browser's UI into the active
 * page. Panel changes come before the relayout, and the UI push comes after both.
 */
#include "app/passwords/page_bridge.hpp"

#include <openssl/crypto.h>

#include <chrono>

#include "app/app.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/overlays/overlay_commands.hpp"
#include "app/state/shared_helpers.hpp"
#include "app/passwords/vault_ops.hpp"
#include "app/passwords/vault_saving.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "base/url.hpp"
#include "inject/inject_pieces.hpp"
#include "vault/entry_list.hpp"
#include "vault/never_list.hpp"
#include "vault/origin.hpp"

namespace lumra::app::passwords {
namespace {

using nlohmann::json;

// A missing member or one of another type reads as empty, so an ill-formed message raises no
// exception. The caller must already know that the message is an object.
std::string text_member(const json& m, const char* name) {
  const auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The normalised http(s) origin of a tab's page, or none.
std::optional<std::string> page_origin(const std::string& url) {
  if (!(url.starts_with("http://") || url.starts_with("https://"))) return std::nullopt;
  const auto origin = base::url_origin(url);
  if (!origin) return std::nullopt;
  return vault::normalize_origin(*origin);
}

// The pointer leads into the tab list, so it must not be kept across a change to that list. Ids
// are looked up afresh because the tab may have closed since.
Tab* tab_of(App& app, std::uint64_t view_id) {
  for (auto& t : app.tabs.list) {
    if (t.id == view_id) return &t;
  }
  return nullptr;
}

void run_in_tab(Tab& tab, const std::string& script) {
  if (tab.webview) tab.webview->run_script(script, platform::ScriptWorld::isolated);
}

// The guard makes the call do nothing on a page where the script is absent. The argument is
// written out as JSON, so quotes and backslashes in a password stay inside their string; the
// function name goes in raw and must be a fixed one.
void call_page(Tab& tab, const std::string& function, const json& argument) {
  run_in_tab(tab, "window.__lumraPw && window.__lumraPw." + function + "(" + argument.dump() + ");");
}

// An unset secret matches nothing, not even an empty one. The sizes are compared first because
// CRYPTO_memcmp reads the same length from both sides; it takes the same time wherever the bytes
// differ.
bool secret_matches(App& app, const json& m) {
  const std::string& secret = app.protection.bridge_secret;
  const auto it = m.find("secret");
  if (secret.empty() || it == m.end() || !it->is_string()) return false;
  const auto& given = it->get_ref<const std::string&>();
  return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

// Whether the page script sent this from the user's own click. The script
// lives in our isolated world and sets the flag from `event.isTrusted`.
bool by_user_gesture(const json& m) {
  const auto it = m.find("gesture");
  return it != m.end() && it->is_boolean() && it->get<bool>();
}

bool is_active(App& app, const Tab& tab) { return tabs::active_tab(app.tabs) == &tab; }

// The account list and the save offer are panels of the browser's own
// window, drawn over the page: the page can neither hide nor cover them.
void open_password_panel(App& app, const char* name) {
  // The strip menus are closed and the panel named before the relayout, so the layout sees the
  // final state.
  close_strip_menus(app);
  app.ui.open_panel = name;
  on_vault_panel_opened(app);
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

// Another panel the user has opened meanwhile stays. There is no UI push here: the callers do it
// once they are finished.
void close_offer_panel(App& app) {
  if (app.ui.open_panel != "pwsave") return;
  app.ui.open_panel.reset();
  tabs::relayout(app);
}

// Opens a vault without a master password; one with a master password stays locked.
bool auto_open(App& app) { return app.passwords.vault || vault_require_master(app, ""); }

// The offer the user answered, when it is still the pending one.
bool answers_pending(const App& app, std::uint64_t serial) {
  const auto& prompt = app.passwords.save_prompt;
  return prompt && serial != 0 && offer_serial(*prompt) == serial;
}

// The page learns how many accounts the site has and which settings apply, but not the accounts
// themselves, except for the automatic fill at the end.
void on_hello(App& app, Tab& tab, const std::string& origin) {
  auto& pw = app.passwords;
  auto& settings = app.store.settings;
  // A vault the user locked by hand is not opened again just because a page loaded.
  if (!pw.vault && !pw.manual_lock) (void)auto_open(app);
  const std::uint64_t count = vault_site_count(app, origin);
  const bool tip = count > 0 && !settings.password_tip_shown;
  call_page(tab, "config",
            {{"count", count},
             {"locked", !pw.vault.has_value()},
             {"autofill", settings.password_autofill},
             {"generator", settings.password_generator},
             {"saveOffer", settings.password_save_offer},
             {"private", tab.is_private},
             {"privateFill", settings.password_private_fill},
             {"tip", tip},
             {"theme", settings.theme == "light" ? "light" : "dark"}});
  // Recorded once the tip has been sent, so later pages get false.
  if (tip) {
    settings.password_tip_shown = true;
    profile_store::save_store(app.store);
  }
  // Filling without a click needs exactly one account for the site, the setting for it and an open
  // vault; in a private tab it also needs the private fill setting. With two accounts the choice
  // is left to the user.
  if (count == 1 && settings.password_autofill_single && pw.vault && (!tab.is_private || settings.password_private_fill)) {
    if (auto e = state::first_vault_match(origin, settings.password_subdomains, pw.vault->entries)) {
      call_page(tab, "fill", {{"username", e->username}, {"password", e->password}, {"origin", origin}});
      note_vault_used(app, e->id);
    }
  }
}

// A key beside a login field: the site's accounts open in the browser's
// own list, where the user picks one to fill (or unlocks the vault).
void on_list(App& app, Tab& tab) {
  // A background tab must not open a list over the page the user is looking at.
  if (is_active(app, tab)) open_password_panel(app, "pwmenu");
}

// Turns a submitted login into a pending offer. Nothing is offered from a private tab, with the
// setting off, with a vault that stays locked, for a site on the never list or for an empty
// password.
void on_submit(App& app, Tab& tab, const std::string& origin, const json& m) {
  auto& pw = app.passwords;
  const auto& settings = app.store.settings;
  if (tab.is_private || !settings.password_save_offer) return;
  if (!pw.vault) {
    if (pw.manual_lock || !auto_open(app)) return;
  }
  if (vault::is_never_site(vault_dir(), origin)) return;
  const std::string username(base::trim(text_member(m, "username")));
  const auto pass = m.find("password");
  if (pass == m.end() || !pass->is_string() || pass->get_ref<const std::string&>().empty() || !pw.vault) return;
  const std::string& password = pass->get_ref<const std::string&>();
  // These are references into the vault's own entries, so neither they nor the pointer below may
  // outlive a change to that list.
  const auto matches = vault::filter_entries_by_origin(pw.vault->entries, origin, settings.password_subdomains);
  const vault::VaultEntry* found = nullptr;
  // With a username, only an entry of exactly that name is updated. Without one, as on a password
  // change form, a single account is taken as the one meant; with "ann" and "bob" stored neither
  // is, and the offer becomes a new entry.
  if (!username.empty()) {
    for (const vault::VaultEntry& e : matches) {
      if (e.username == username) {
        found = &e;
        break;
      }
    }
  } else if (matches.size() == 1) {
    found = &matches.front().get();
  }
  // The stored password is already this one, so there is nothing to ask.
  if (found && found->password == password) return;
  SavePrompt prompt;
  prompt.view_id = tab.id;
  prompt.origin = origin;
  prompt.created = app.now();
  prompt.username = username;
  prompt.password = password;
  prompt.title = tab.title;
  prompt.kind = found ? "update" : "save";
  // Id 0 goes with a "save" offer, which has no stored entry behind it.
  prompt.id = found ? found->id : 0;
  // An offer replacing one made at the same instant gets the next one, so
  // the two are never taken for each other.
  if (pw.save_prompt && prompt.created <= pw.save_prompt->created)
    prompt.created = pw.save_prompt->created + std::chrono::microseconds(1);
  // Replaces an unanswered offer. For a background tab the offer just waits here, and
  // offer_password_save can open its panel later.
  pw.save_prompt = std::move(prompt);
  if (is_active(app, tab)) return open_password_panel(app, "pwsave");
  chrome::sync_chrome_ui(app);
}

}  // namespace

// The time of creation in whole microseconds identifies an offer: one made at 1.5 s has serial
// 1500001. An offer that replaces it at the same instant is moved on by a microsecond and gets
// 1500002; a smaller step would be lost in the cast.
std::uint64_t offer_serial(const SavePrompt& prompt) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(prompt.created.time_since_epoch());
  return static_cast<std::uint64_t>(micros.count()) + 1;  // never 0, which answers nothing
}

// Stores the offered login, tells the page how it went and closes the panel.
void save_offered(App& app, std::uint64_t serial) {
  auto& pw = app.passwords;
  // An answer to an offer gone or replaced meanwhile: the panel shows what is pending now.
  if (!answers_pending(app, serial)) return chrome::sync_chrome_ui(app);
  // The vault may have been locked since the offer was made. If it does not open, the offer stays
  // pending.
  if (!auto_open(app)) return;
  // A copy, because save_prompt is reset below while the origin and the view id are still needed.
  const SavePrompt prompt = *pw.save_prompt;
  vault::VaultEntry entry;
  // The entry may have been deleted while the offer was open; an update then falls through to
  // creating a new entry from the offer.
  const auto stored = std::ranges::find(pw.vault->entries, prompt.id, &vault::VaultEntry::id);
  if (prompt.kind == "update" && stored != pw.vault->entries.end()) {
    // An update changes the password only: note, title and username stay.
    entry = *stored;
    entry.password = prompt.password;
  } else {
    entry.origin = prompt.origin;
    entry.title = prompt.title;
    entry.username = prompt.username;
    entry.password = prompt.password;
  }
  entry.last_used = base::unix_seconds();
  const std::uint64_t saved_id = vault::upsert_entry(pw.vault->entries, std::move(entry));
  auto saved = vault_require_open(app, {.written = {saved_id}});
  // The offer is finished whether or not the save succeeded; a failure is shown through
  // vault_error and the status.
  pw.save_prompt.reset();
  if (saved) {
    app.status = "Пароль для " + prompt.origin + " сохранён.";
    pw.activity_at = app.now();
  } else {
    pw.vault_error = saved.error();
    app.status = saved.error();
  }
  vault_db(app);
  // The tab may have been closed before the answer, and then there is no page to tell.
  if (Tab* tab = tab_of(app, prompt.view_id))
    run_in_tab(*tab, saved ? "window.__lumraPw && window.__lumraPw.done(true);"
                           : "window.__lumraPw && window.__lumraPw.done(false);");
  close_offer_panel(app);
  chrome::sync_chrome_ui(app);
}

void never_offered(App& app, std::uint64_t serial) {
  auto& pw = app.passwords;
  // An answer to an offer gone or replaced meanwhile: the panel shows what is pending now.
  if (!answers_pending(app, serial)) return chrome::sync_chrome_ui(app);
  // Copied out before the reset, which destroys the offer it belongs to.
  const std::string origin = pw.save_prompt->origin;
  pw.save_prompt.reset();
  wait_for_vault_save(app);  // its transaction would hold the table
  (void)vault::add_never_site(vault_dir(), origin);
  // Read back from storage, so the list in memory shows what is really stored there.
  pw.never_sites = vault::load_never_sites(vault_dir());
  app.status = "Сохранение паролей для " + origin + " отключено.";
  close_offer_panel(app);
  chrome::sync_chrome_ui(app);
}

// An outdated serial leaves the pending offer in place, but the offer panel closes either way.
void dismiss_offered(App& app, std::uint64_t serial) {
  if (answers_pending(app, serial)) app.passwords.save_prompt.reset();
  close_offer_panel(app);
  chrome::sync_chrome_ui(app);
}

// The panel closes even when the generator is switched off; the setting decides only whether the
// page is asked to generate.
void generate_in_page(App& app) {
  Tab* tab = tabs::active_tab(app.tabs);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  if (tab && app.store.settings.password_generator) run_in_tab(*tab, "window.__lumraPw && window.__lumraPw.generate();");
  chrome::sync_chrome_ui(app);
}

// Both pieces are joined into one script with password_fields.js in front. A piece that is not
// found adds nothing.
std::string page_password_script() {
  return std::string(assets::inject::find_piece("password_fields.js").value_or("")) +
         std::string(assets::inject::find_piece("password.js").value_or(""));
}

// Whatever fails a check is dropped without an answer, and so is an unknown op.
void handle_password_bridge(App& app, std::uint64_t view_id, const json& message) {
  if (!message.is_object() || !secret_matches(app, message)) return;
  const std::string op = text_member(message, "op");
  const std::string origin = vault::normalize_origin(text_member(message, "origin"));
  Tab* tab = tab_of(app, view_id);
  if (!tab) return;
  const auto page = page_origin(tab->url);
  // The origin the message names must be that of the tab's present address. This drops a message
  // sent by a page the tab has since left, or by a frame from another site. The handlers then get
  // the origin taken from the tab, not the one in the message.
  if (!page || !base::equals_ignore_ascii_case(*page, origin)) return;
  if (op == "hello") {
    on_hello(app, *tab, *page);
  } else if (op == "list") {
    // Opening a panel of the browser needs the user's own click; the other two operations come
    // without one.
    if (by_user_gesture(message)) on_list(app, *tab);
  } else if (op == "submit") {
    on_submit(app, *tab, *page, message);
  }
}

// Shows a waiting offer for its own tab once more, for instance after the login has led to another
// page.
void offer_password_save(App& app, std::uint64_t view_id) {
  auto& prompt = app.passwords.save_prompt;
  if (!prompt || prompt->view_id != view_id) return;
  Tab* tab = tab_of(app, view_id);
  if (!tab) return;
  const auto origin = page_origin(tab->url);
  if (!origin) return;
  if (!base::equals_ignore_ascii_case(*origin, prompt->origin)) {
    prompt.reset();
    return;
  }
  // A different open panel is not pushed aside. The offer stays pending.
  const bool other_panel = app.ui.open_panel && *app.ui.open_panel != "pwsave";
  if (is_active(app, *tab) && !other_panel) open_password_panel(app, "pwsave");
}

// Puts one stored login into the active page. The checks run in order: open vault, existing entry,
// http(s) page, matching origin, private tab setting; the password is sent only after the last of
// them.
void vault_fill(App& app, std::uint64_t id) {
  auto& pw = app.passwords;
  const auto& settings = app.store.settings;
  // An empty master password opens a vault that has none. Otherwise the password panel opens,
  // where the user can unlock it.
  if (!pw.vault && !vault_require_master(app, "")) {
    app.ui.open_panel = "passwords";
    app.status = "Сначала открой хранилище паролей.";
    tabs::relayout(app);
    return chrome::sync_chrome_ui(app);
  }
  const auto entry = std::ranges::find(pw.vault->entries, id, &vault::VaultEntry::id);
  Tab* tab = tabs::active_tab(app.tabs);
  if (entry == pw.vault->entries.end() || !tab) return;
  const auto page = page_origin(tab->url);
  if (!page) {
    app.status = "Заполнить можно только на обычной странице http(s).";
    return chrome::sync_chrome_ui(app);
  }
  // Checked here although the user picked the entry, because the active tab may show a different
  // site from the one it was saved for.
  if (!vault::origin_matches(entry->origin, *page, settings.password_subdomains)) {
    app.status = "Пароль сохранён для " + entry->origin + ", а открыт " + *page + ". Заполнение запрещено.";
    return chrome::sync_chrome_ui(app);
  }
  if (tab->is_private && !settings.password_private_fill) {
    app.status = "В приватном окне подстановка паролей выключена в настройках.";
    return chrome::sync_chrome_ui(app);
  }
  call_page(*tab, "fill", {{"username", entry->username}, {"password", entry->password}, {"origin", *page}});
  tabs::show_page_toast(app, tab->id, "Логин и пароль подставлены");
  // Taken before note_vault_used, so the status text below does not depend on the entry iterator
  // still being valid.
  const std::string origin = entry->origin;
  note_vault_used(app, id);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  app.status = "Пароль для " + origin + " подставлен.";
  pw.activity_at = app.now();
  chrome::sync_chrome_ui(app);
}

// Fills without a choice when exactly one entry fits the page. With none or several it opens the
// password panel and says why.
void vault_fill_current(App& app) {
  auto& pw = app.passwords;
  const auto open_with = [&](std::string text) {
    app.ui.open_panel = "passwords";
    app.status = std::move(text);
    tabs::relayout(app);
    chrome::sync_chrome_ui(app);
  };
  if (!pw.vault && !vault_require_master(app, "")) {
    // Both cases leave the vault closed; has_vault tells a locked one from one that was never
    // created.
    return open_with(pw.has_vault ? "Введи основной пароль, чтобы открыть хранилище." : "Хранилище ещё не создано.");
  }
  Tab* tab = tabs::active_tab(app.tabs);
  const auto page = tab ? page_origin(tab->url) : std::nullopt;
  if (!page) {
    app.status = "Заполнить можно только на обычной странице http(s).";
    return chrome::sync_chrome_ui(app);
  }
  const auto matches = vault::filter_entries_by_origin(pw.vault->entries, *page, app.store.settings.password_subdomains);
  if (matches.empty()) return open_with("Для " + *page + " паролей нет. Добавь в панели паролей.");
  if (matches.size() > 1) return open_with("Для " + *page + " несколько записей — выбери нужную.");
  // vault_fill repeats the checks on the page and also applies the private tab rule, which is not
  // tested here.
  vault_fill(app, matches.front().get().id);
}

}  // namespace lumra::app::passwords
