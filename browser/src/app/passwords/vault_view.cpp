#include "app/passwords/vault_view.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.hpp"
#include "app/passwords/page_bridge.hpp"
#include "app/passwords/vault_ops.hpp"
#include "app/state/list_pages.hpp"
#include "app/state/sip_stream.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/collation.hpp"
#include "base/env_config.hpp"
#include "base/text.hpp"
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

// Rows the password panel draws at once; past these its search narrows the list.
constexpr std::size_t kPanelRows = 500;

// The saved logins as the panel lists them: by site, then username, in
// Russian collation; each with its rating, its reuse mark and its search
// text. Made once per list, not once per push: a push after a change of
// one login, or a keystroke in the search, then costs a scan, not a sort.
struct VaultList {
  std::uint64_t key = 0;
  std::vector<std::size_t> order;  // positions in the entries, in panel order
  std::vector<vault::PasswordRating> ratings;
  std::vector<char> reused;
  std::vector<std::string> search;  // "origin title username", lower-cased
  std::size_t weak = 0;
  std::size_t reused_count = 0;
};

// What the list above is made of: it is made again when this changes.
std::uint64_t list_key(const std::vector<vault::VaultEntry>& entries) {
  state::SipStream s;
  s.number(entries.size());
  for (const auto& e : entries) {
    s.number(e.id);
    for (const std::string* t : {&e.origin, &e.title, &e.username, &e.password}) s.text(*t);
  }
  return s.finish();
}

std::string search_text(const vault::VaultEntry& e) {
  std::string text = e.origin + ' ' + e.title + ' ' + e.username;
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return base::to_lower(text);
  for (char& c : text) c = base::ascii_lower(c);
  return text;
}

std::shared_ptr<const VaultList> make_list(const std::vector<vault::VaultEntry>& entries, std::uint64_t key) {
  auto list = std::make_shared<VaultList>();
  list->key = key;
  const std::size_t n = entries.size();
  list->ratings.reserve(n);
  list->search.reserve(n);
  std::unordered_map<std::string_view, int> uses;
  uses.reserve(n);
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(n);
  for (const auto& e : entries) {
    ++uses[e.password];
    list->ratings.push_back(vault::rate_password(e.password));
    if (list->ratings.back().score <= 1) ++list->weak;
    list->search.push_back(search_text(e));
    keys.emplace_back(base::russian_sort_key(e.origin), base::russian_sort_key(e.username));
  }
  list->reused.reserve(n);
  for (const auto& e : entries) {
    const bool again = uses[e.password] >= 2;
    list->reused.push_back(again ? 1 : 0);
    if (again) ++list->reused_count;
  }
  list->order.resize(n);
  for (std::size_t i = 0; i < n; ++i) list->order[i] = i;
  std::ranges::stable_sort(list->order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return list;
}

// The list last made, per thread (the main thread's is the one that
// counts): one vault is shown at a time. Dropped once the vault locks.
std::shared_ptr<const VaultList>& kept_list() {
  static thread_local std::shared_ptr<const VaultList> kept;
  return kept;
}

// The list of the open vault as it is now.
std::shared_ptr<const VaultList> vault_list(const std::vector<vault::VaultEntry>& entries) {
  auto& kept = kept_list();
  const std::uint64_t key = list_key(entries);
  if (!kept || kept->key != key) kept = make_list(entries, key);
  return kept;
}

// The panel's rows: positions in panel order whose search text holds the
// query, at most kPanelRows of them, and how many match in all.
struct PanelRows {
  std::vector<std::size_t> rows;
  std::size_t found = 0;
};

PanelRows panel_rows(const VaultList& list, std::string_view query) {
  PanelRows page;
  const std::string folded = state::fold_query(query);
  for (const std::size_t k : list.order) {
    if (!folded.empty() && list.search[k].find(folded) == std::string::npos) continue;
    ++page.found;
    if (page.rows.size() < kPanelRows) page.rows.push_back(k);
  }
  return page;
}

// The rows a push carries: the password panel's page, or the site menu's
// logins of the active site.
std::vector<std::size_t> shown_rows(App& app, const VaultList& list, std::string_view query, std::size_t* found) {
  const auto& entries = app.passwords.vault->entries;
  if (app.ui.open_panel == "pwmenu") {
    const std::string origin = active_vault_origin(app);
    std::vector<std::size_t> rows;
    if (origin.empty()) return rows;
    const bool subdomains = app.store.settings.password_subdomains;
    for (const std::size_t k : list.order) {
      if (vault::origin_matches(entries[k].origin, origin, subdomains)) rows.push_back(k);
    }
    *found = rows.size();
    return rows;
  }
  auto page = panel_rows(list, query);
  *found = page.found;
  return std::move(page.rows);
}

}  // namespace

std::uint64_t vault_view_hash(App& app, std::string_view query) {
  const auto& pw = app.passwords;
  state::SipStream s;
  s.number(pw.vault ? 1 : 0);
  if (!pw.vault) {
    kept_list().reset();
    return s.finish();
  }
  if (!logins_shown(app)) {
    s.text("hidden");
    return s.finish();
  }
  s.text(*app.ui.open_panel);
  s.text(query);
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

void add_vault_view(App& app, json& vm, bool with_entries, std::string_view query) {
  const auto& pw = app.passwords;
  const std::string origin = active_vault_origin(app);
  const std::uint64_t site_count = vault_site_count(app, origin);
  const bool revealed_shown = passwords::revealed_shown(app);

  json vault_json;  // null while locked
  if (pw.vault && with_entries && logins_shown(app)) {
    const auto& all = pw.vault->entries;
    const auto list = vault_list(all);
    std::map<std::uint64_t, std::uint64_t> breached;
    for (const auto& b : pw.breach_results) breached[b.id] = b.count;
    std::size_t breached_count = 0;
    if (!breached.empty()) {
      for (const auto& e : all) {
        const auto hit = breached.find(e.id);
        if (hit != breached.end() && hit->second > 0) ++breached_count;
      }
    }
    std::size_t found = 0;
    const auto rows = shown_rows(app, *list, query, &found);
    json entries = json::array();
    for (const std::size_t k : rows) {
      const auto& e = all[k];
      const auto& rating = list->ratings[k];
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
                         {"reused", list->reused[k] != 0},
                         {"breached", hit == breached.end() ? 0 : hit->second},
                         {"password", revealed_shown && pw.revealed_password->entry_id == e.id
                                          ? json(pw.revealed_password->text)
                                          : json()}});
    }
    vault_json = {{"count", all.size()},
                  {"entries", std::move(entries)},
                  {"found", found},
                  {"query", query},
                  {"weak", list->weak},
                  {"reused", list->reused_count},
                  {"breached", breached_count},
                  {"siteCount", site_count}};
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
