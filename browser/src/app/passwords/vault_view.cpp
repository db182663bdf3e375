#include "app/passwords/vault_view.hpp"

#include <filesystem>
#include <map>
#include <unordered_map>

#include "app/app.hpp"
#include "app/passwords/page_bridge.hpp"
#include "app/passwords/vault_ops.hpp"
#include "app/state/sip_stream.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/env_config.hpp"
#include "base/url.hpp"
#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"
#include "vault/open_vault.hpp"
#include "vault/origin.hpp"
#include "vault/strength.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::app::passwords {
namespace {

using nlohmann::json;

std::string active_vault_origin(App& app) {
  const Tab* tab = tabs::active_tab(app.tabs);
  if (!tab || !(tab->url.starts_with("http://") || tab->url.starts_with("https://"))) return "";
  const auto origin = base::url_origin(tab->url);
  return origin ? vault::normalize_origin(*origin) : std::string();
}

// Locked: a master password is asked for when the master file exists, or
// the older vault, which the master password migrates.
bool vault_master(const App& app) {
  if (app.passwords.vault) return app.passwords.vault->has_master;
  // Read on every push: never creates the data directory.
  std::filesystem::path dir;
  if (auto db = storage::db_dir()) {
    dir = *db;
  } else if (auto guest = storage::guest_dir()) {
    dir = *guest;
  } else {
    dir = storage::data_dir_path(base::process_env());
  }
  std::error_code ec;
  return std::filesystem::exists(vault::passwords_master_path(dir), ec) ||
         std::filesystem::exists(vault::legacy_vault_path(dir), ec);
}

bool revealed_shown(App& app) {
  const auto& pw = app.passwords;
  return pw.revealed_password && app.now() - pw.revealed_password->shown < std::chrono::seconds(30);
}

// Only the password panels show the logins: while neither is open a push
// neither hashes nor carries them (tens of thousands in a large vault), and
// the page drops the copy it had, a shown password with it.
bool logins_shown(const App& app) { return app.ui.open_panel == "passwords" || app.ui.open_panel == "pwmenu"; }

}  // namespace

std::uint64_t vault_view_hash(App& app) {
  const auto& pw = app.passwords;
  state::SipStream s;
  s.number(pw.vault ? 1 : 0);
  if (!pw.vault) return s.finish();
  if (!logins_shown(app)) {
    s.text("hidden");
    return s.finish();
  }
  s.number(vault_site_count(app, active_vault_origin(app)));
  const bool shown = revealed_shown(app);
  s.number(shown ? pw.revealed_password->entry_id : 0);
  if (shown) s.text(pw.revealed_password->text);
  for (const auto& b : pw.breach_results) {
    s.number(b.id);
    s.number(b.count);
  }
  s.number(pw.vault->entries.size());
  for (const auto& e : pw.vault->entries) {
    s.number(e.id);
    for (const std::string* t : {&e.origin, &e.title, &e.username, &e.note, &e.password}) s.text(*t);
    s.number(e.created);
    s.number(e.updated);
    s.number(e.last_used);
  }
  return s.finish();
}

void add_vault_view(App& app, json& vm, bool with_entries) {
  const auto& pw = app.passwords;
  const std::string origin = active_vault_origin(app);
  const std::uint64_t site_count = vault_site_count(app, origin);
  const bool revealed_shown = passwords::revealed_shown(app);

  json vault_json;  // null while locked
  if (pw.vault && with_entries && logins_shown(app)) {
    std::unordered_map<std::string_view, int> uses;
    for (const auto& e : pw.vault->entries) ++uses[e.password];
    std::map<std::uint64_t, std::uint64_t> breached;
    for (const auto& b : pw.breach_results) breached[b.id] = b.count;
    json entries = json::array();
    for (const auto& e : pw.vault->entries) {
      const auto rating = vault::rate_password(e.password);
      const auto hit = breached.find(e.id);
      entries.push_back({{"id", e.id},
                         {"origin", e.origin},
                         {"title", e.title},
                         {"username", e.username},
                         {"note", e.note},
                         {"created", e.created},
                         {"updated", e.updated},
                         {"lastUsed", e.last_used},
                         {"score", rating.score},
                         {"reason", rating.reason},
                         {"reused", uses[e.password] >= 2},
                         {"breached", hit == breached.end() ? 0 : hit->second},
                         {"password", revealed_shown && pw.revealed_password->entry_id == e.id
                                          ? json(pw.revealed_password->text)
                                          : json()}});
    }
    vault_json = {{"count", pw.vault->entries.size()}, {"entries", std::move(entries)}, {"siteCount", site_count}};
  }
  vm["vaultExists"] = pw.has_vault;
  vm["vaultOpen"] = pw.vault.has_value();
  vm["vaultMaster"] = vault_master(app);
  vm["vaultError"] = pw.vault_error;
  vm["vaultOrigin"] = origin;
  vm["vaultSiteCount"] = site_count;
  if (with_entries) vm["vault"] = std::move(vault_json);
  vm["vaultPrompt"] = pw.save_prompt ? json{{"kind", pw.save_prompt->kind},
                                            {"origin", pw.save_prompt->origin},
                                            {"username", pw.save_prompt->username},
                                            {"title", pw.save_prompt->title},
                                            {"serial", offer_serial(*pw.save_prompt)}}
                                     : json();
  vm["vaultUndo"] = !pw.deleted.empty();
  vm["vaultUndoCount"] = pw.deleted.size();
  vm["vaultNever"] = pw.never_sites;
  vm["vaultBreachBusy"] = pw.breach_busy;
  vm["vaultBreachError"] = pw.breach_error;
}

}  // namespace lumra::app::passwords
