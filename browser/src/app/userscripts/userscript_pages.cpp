/*
 * Installs and manages userscripts by two routes that meet in the profile's store. An address
 * opens a page in a tab, a detached thread downloads the source, and the page's own messages
 * install, retry or close it. A catalog script is prepared on a thread, shown as a prompt, and
 * installed from the kept code once the user confirms. Threads get copies and a proxy and answer
 * with events instead of touching App; tokens tie each answer to its record.
 * load_installed_scripts must run first, since it makes the store and sets the folder the catalog
 * reads.
 */
#include "app/userscripts/userscript_pages.hpp"

#include <mutex>
#include <thread>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/protection/site_protection.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/state/shared_helpers.hpp"
#include "base/crypto_random.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "base/save_path.hpp"
#include "base/time.hpp"
#include "storage/profile_paths.hpp"
#include "userscripts/catalog_address.hpp"
#include "userscripts/catalog_fetch.hpp"
#include "userscripts/catalog_install.hpp"
#include "userscripts/catalog_query.hpp"
#include "userscripts/inject.hpp"
#include "userscripts/ui_list.hpp"

namespace lumra::app::scripts {

namespace {

// This is also a prefix of kInstalledAddress, so the one starts_with test in install_page_ipc
// covers both pages.
constexpr std::string_view kFlowAddress = "lumra://userscript";
constexpr std::string_view kInstalledAddress = "lumra://userscript-installed";

// The live catalog belongs to the process and lives in the running
// profile's userscripts folder; it is read on first use.
struct CatalogCell {
  // Needed because the detached catalog threads call live_catalog too, while
  // load_installed_scripts may change the folder.
  std::mutex lock;
  // Empty until load_installed_scripts sets it.
  std::filesystem::path dir;
  // Null until the first live_catalog call, and again after the folder changes.
  std::shared_ptr<userscripts::LiveCatalog> catalog;
};

CatalogCell& catalog_cell() {
  static CatalogCell cell;
  return cell;
}

// One limiter for the whole process, so each refresh thread is measured against the same state.
userscripts::CatalogRefreshLimiter& refresh_limiter() {
  static userscripts::CatalogRefreshLimiter limiter;
  return limiter;
}

bool light_theme(const App& app) { return app.store.settings.theme == "light"; }

bool web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// Turns the tab into an internal page and loads HTML built from the record as it is at that
// moment, so callers change the record first. A tab that has been closed is skipped, and one
// without a webview only gets its fields changed.
void show_page(App& app, const userscripts::PendingInstall& record, std::string_view address, std::string title,
               bool loading) {
  if (Tab* tab = find_tab(app, record.tab)) {
    tab->loading = loading;
    tab->title = std::move(title);
    tab->url = std::string(address);
    tab->internal = true;
    tab->search_query.reset();
    if (tab->webview) tab->webview->load_html(userscripts::build_install_page(record, light_theme(app)), tab->url);
  }
}

// The thread holds its own copies of the token, address and proxy, because it may outlive the
// caller's strings and the tab. The token and tab number travel back in ScriptFetched, where
// apply_script_fetched checks them.
void install_fetch_spawn(App& app, std::uint64_t tab, const std::string& token, const std::string& url) {
  std::thread([proxy = app.proxy, tab, token, url] {
    auto result = userscripts::fetch_userscript(url);
    (void)send_app_event(proxy, ScriptFetched{token, tab, 0, std::move(result)});
  }).detach();
}

// The name passed on is empty while the record has no parsed metadata.
std::string install_caption(const userscripts::PendingInstall& r) {
  return state::install_caption(r.existing.has_value(), r.meta ? r.meta->name : std::string());
}

std::vector<std::string> installed_sources(const App& app) {
  std::vector<std::string> sources;
  // With no store the catalog is queried with no installed sources.
  if (!app.userscripts) return sources;
  for (const auto& s : *app.userscripts->snapshot()) sources.push_back(s.source);
  return sources;
}

void catalog_refresh_worker(EventProxy proxy, std::string query) {
  // The pointer live_catalog returns lives until this whole call ends, so a profile change
  // meanwhile does not destroy the catalog in use.
  auto result = userscripts::refresh_catalog(*live_catalog(), refresh_limiter(), userscripts::fetch_catalog,
                                             userscripts::CatalogEndpoints{}, query);
  (void)send_app_event(proxy, CatalogRefreshed{std::move(result)});
}

// Keeps the downloaded code inside the candidate, so the later confirmation works from it without
// the network. The shared pointer keeps this store alive even if App gets another one meanwhile.
void catalog_install_worker(EventProxy proxy, std::shared_ptr<userscripts::ScriptStore> store, std::uint64_t id) {
  auto prepared = userscripts::prepare_catalog_install(*live_catalog(), id, userscripts::fetch_catalog, *store);
  if (!prepared) {
    (void)send_app_event(proxy, InstallPrompt{std::unexpected(std::move(prepared.error()))});
    return;
  }
  // For id 123 the candidate carries "123" and the source "greasyfork:123".
  InstallCandidate candidate{
      CatalogScript{std::to_string(id), prepared->meta.name, "greasyfork:" + std::to_string(id)},
      json::dump(prepared->prompt), std::move(prepared->code), prepared->file, prepared->meta.update_url, id,
      prepared->code_url};
  (void)send_app_event(proxy, InstallPrompt{std::move(candidate)});
}

// The user's confirmation of a prepared catalog script: each prompt
// installs once, and what it installs (or saves and installs) is exactly the
// code the prompt described, never a second download.
void confirm_catalog_install(App& app, const std::string& token, bool save_copy) {
  auto it = app.scripts.install_prompts.find(token);
  // A token is unknown once its prompt was confirmed or cancelled. The page still gets an answer,
  // through the callback that matches its button, because no event will follow.
  if (it == app.scripts.install_prompts.end() || !app.userscripts) {
    chrome::run_ui_script(app, std::string("window.") + (save_copy ? "usDownloadDone" : "usInstallDone") +
                                   " && window." + (save_copy ? "usDownloadDone" : "usInstallDone") +
                                   "({ok:false,error:'Подтверждение устарело. Скачайте скрипт заново.'});");
    return;
  }
  // Taken out and erased before the work begins, so a second click finds no prompt. A failed
  // install uses the token up as well.
  InstallCandidate candidate = std::move(it->second);
  app.scripts.install_prompts.erase(it);
  if (save_copy) {
    auto saved = userscripts::save_catalog_script(candidate.catalog_id, candidate.code, candidate.file,
                                                  candidate.code_url, base::app_downloads_dir(), *app.userscripts);
    // Dependencies are fetched by script id, so the id is parsed from the same code that was just
    // saved.
    if (saved) fetch_script_deps_now(app, userscripts::parse_userscript_meta(candidate.code, candidate.file, true).id);
    (void)send_app_event(app.proxy, saved ? ScriptDownloaded{DownloadedScript{saved->name, saved->path}}
                                          : ScriptDownloaded{std::unexpected(std::move(saved.error()))});
    return;
  }
  // The result is known here but still goes out as an event, so that install_done does the
  // follow-up: the status, the page scripts, the list and the page's callback.
  auto installed = app.userscripts->install_catalog_code(candidate.catalog_id, candidate.code, candidate.file,
                                                         candidate.update_url);
  if (installed) fetch_script_deps_now(app, installed->id);
  std::expected<std::string, std::string> result = installed ? std::expected<std::string, std::string>(installed->name)
                                                             : std::unexpected(installed.error());
  (void)send_app_event(app.proxy, InstallDone{std::move(result)});
}

// After a change, whether it worked or not: the view model first, then the list.
void answer_change(App& app, std::string status) {
  // Open tabs as well as new ones run the list as it is now from their next load.
  protection::renew_page_scripts(app);
  // Set before the sync so that the same push carries it.
  app.status = std::move(status);
  chrome::sync_chrome_ui(app);
  installed_scripts_json(app);
}

}  // namespace

std::string new_install_token() {
  // Sixteen bytes give a token of 32 hex digits.
  auto bytes = base::random_bytes(16);
  if (!bytes) {
    // No system randomness: a page still needs a token that differs from
    // the others; it only pairs the page with its record.
    static std::uint64_t fallback = 0;
    // The counter keeps two tokens made in the same millisecond apart: one ends in -1, the next in
    // -2.
    return "t" + std::to_string(base::unix_millis()) + "-" + std::to_string(++fallback);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (auto b : *bytes) {
    // The high half comes first: the byte 0xA7 adds "a" and then "7". The cast to an unsigned byte
    // keeps both indexes within 0 to 15.
    token += kHex[static_cast<std::uint8_t>(b) >> 4];
    token += kHex[static_cast<std::uint8_t>(b) & 15];
  }
  return token;
}

void open_install_page(App& app, std::uint64_t view_id, const std::string& url) {
  // Opening the same address again in the same tab is ignored while its download runs or its page
  // waits for the user. A failed or installed record does not block a new one.
  for (const auto& [token, record] : app.scripts.pending_installs) {
    if (record.tab == view_id && record.url == url &&
        (record.phase == userscripts::InstallPhase::downloading || record.phase == userscripts::InstallPhase::ready)) {
      return;
    }
  }
  Tab* tab = find_tab(app, view_id);
  if (!tab) return;
  userscripts::PendingInstall record;
  ++app.scripts.install_counter;
  record.token = new_install_token();
  record.url = url;
  // Internal and other non-web addresses are not gone back to; closing the page then leads to
  // about:blank.
  record.back_url = web_address(tab->url) ? tab->url : "about:blank";
  record.tab = view_id;
  // The install page is made for this run only: after a restart the tab
  // comes back as the page it came from, or as the catalog's site.
  if (web_address(record.back_url))
    tab->session_stand_in = tabs::SessionStandIn{record.back_url, tab->title.empty() ? record.back_url : tab->title};
  else
    tab->session_stand_in = tabs::SessionStandIn{std::string(userscripts::kCatalogSite) + "/", "Greasy Fork"};
  show_page(app, record, kFlowAddress, state::install_script_title(), true);
  // Copied out first: the token is the map key and is needed again for the thread, after the
  // record has been moved away.
  const std::string token = record.token;
  app.scripts.pending_installs[token] = std::move(record);
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
  // Started last, with the record already stored, so that the result can be matched to it.
  install_fetch_spawn(app, view_id, token, url);
}

void apply_script_fetched(App& app, ScriptFetched& e) {
  auto it = app.scripts.pending_installs.find(e.token);
  // The page may have been closed while the download ran. Its record is then gone and the late
  // result is dropped.
  if (it == app.scripts.pending_installs.end() || it->second.tab != e.tab) return;
  userscripts::PendingInstall& record = it->second;
  // A placeholder error that each branch below overwrites.
  std::expected<void, std::string> prepared = std::unexpected(std::string());
  if (!e.source) {
    prepared = std::unexpected(e.source.error());
  } else if (!app.userscripts) {
    prepared = std::unexpected(std::string("Папка скриптов профиля недоступна."));
  } else {
    // Works on the stored record, from which the page is then built. This function itself sets
    // only the failed phase, while the install action is accepted only in the ready phase.
    prepared = userscripts::prepare_address_install(record, std::move(*e.source), *app.userscripts,
                                                    base::unix_seconds());
  }
  if (!prepared) {
    record.phase = userscripts::InstallPhase::failed;
    record.error = prepared.error();
    show_page(app, record, kFlowAddress, "Скрипт не установлен", false);
  } else {
    show_page(app, record, kFlowAddress, install_caption(record), false);
  }
  chrome::sync_chrome_ui(app);
}

void install_page_ipc(App& app, std::uint64_t view_id, const nlohmann::json& message) {
  // A missing or non-string field reads as empty text, so a message without a token matches no
  // record and is ignored.
  auto text = [&](const char* name) {
    auto it = message.find(name);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string token = text("token");
  const std::string action = text("action");
  auto it = app.scripts.pending_installs.find(token);
  // A page can act only on the record of its own tab.
  if (it == app.scripts.pending_installs.end() || it->second.tab != view_id) return;
  Tab* tab = find_tab(app, view_id);
  if (!tab) return;
  userscripts::PendingInstall& record = it->second;
  // Ignores the message when the tab has gone elsewhere. It counts from an internal page, from a
  // flow address, or while the tab still carries the address being installed.
  if (!tab->internal && !tab->url.starts_with(kFlowAddress) && tab->url != record.url) return;
  using userscripts::InstallPhase;
  if (action == "close" || action == "cancel") {
    // Copied before the erase, which destroys the record that back_url belongs to.
    const std::string target = web_address(record.back_url) ? record.back_url : "about:blank";
    app.scripts.pending_installs.erase(it);
    tab->url = target;
    tab->title.clear();
    tab->loading = true;
    tab->search_query.reset();
    tab->internal = false;
    if (tab->webview) tab->webview->navigate(target);
    tabs::relayout(app);
    chrome::sync_chrome_ui(app);
  } else if (action == "retry" && record.phase == InstallPhase::failed) {
    // Only a failed record gets here, so a second retry during the new download does nothing. The
    // token stays the same, so the new result finds this record.
    record.phase = InstallPhase::downloading;
    record.error.clear();
    show_page(app, record, kFlowAddress, state::install_script_title(), true);
    install_fetch_spawn(app, record.tab, record.token, record.url);
    chrome::sync_chrome_ui(app);
  } else if (action == "install" && record.phase == InstallPhase::ready) {
    auto grow_it = message.find("grow");
    // True only for a JSON true; a missing field or the text "true" means false.
    const bool grow = grow_it != message.end() && grow_it->is_boolean() && grow_it->get<bool>();
    auto installed = app.userscripts ? userscripts::install_from_page(record, grow, *app.userscripts)
                                     : std::unexpected(std::string("Папка скриптов профиля недоступна."));
    if (!installed) {
      // The record stays in the map with its error, so the redrawn page can go on using the same
      // token.
      record.error = installed.error();
      show_page(app, record, kFlowAddress, install_caption(record), false);
      chrome::sync_chrome_ui(app);
      return;
    }
    record.phase = InstallPhase::installed;
    // Stored before the lines below take the script id from it and build the final page.
    record.meta = std::move(*installed);
    record.error.clear();
    protection::renew_page_scripts(app);
    fetch_script_deps_now(app, record.meta->id);
    chrome::sync_chrome_ui(app);
    show_page(app, record, kInstalledAddress, "Скрипт установлен", false);
  }
}

bool shows_install_page(const Tab& tab) {
  // Both are exact matches, unlike the prefix test in install_page_ipc.
  return tab.internal && (tab.url == kFlowAddress || tab.url == kInstalledAddress);
}

// A shared pointer lets a running thread keep the old catalog after load_installed_scripts resets
// the cell. The lock is held while the catalog is built, so two first callers get one object.
std::shared_ptr<userscripts::LiveCatalog> live_catalog() {
  CatalogCell& cell = catalog_cell();
  std::lock_guard lock(cell.lock);
  if (!cell.catalog) cell.catalog = std::make_shared<userscripts::LiveCatalog>(cell.dir, userscripts::builtin_catalog());
  return cell.catalog;
}

std::string catalog_summary_json() { return json::dump(userscripts::catalog_summary_json(*live_catalog())); }

namespace {

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes in front of later names only: "a" and "b" give "a, b".
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

// Sorts the files into two groups, those too large by themselves and those that did not fit under
// the shared total, and gives each its own sentence.
std::string left_out_status(const userscripts::ScriptStore& store) {
  std::vector<std::string> alone;
  std::vector<std::string> together;
  for (auto& name : store.too_large_files()) {
    // The size is read from disk again. If that fails, for instance because the file is gone, ec
    // is set instead of an exception thrown, and the name goes to the shared-total group.
    std::error_code ec;
    const auto size = std::filesystem::file_size(store.dir() / name, ec);
    (!ec && size > userscripts::kScriptFileMaxBytes ? alone : together).push_back(std::move(name));
  }
  std::string status;
  if (!alone.empty()) status = "Скрипты больше 8 МБ не загружены: " + joined_names(alone);
  // When both groups have names, a full stop and a space join the two sentences.
  if (!together.empty()) {
    status += (status.empty() ? "" : ". ");
    status += "Не загружены скрипты сверх 16 МБ на все: " + joined_names(together);
  }
  return status;
}

void load_installed_scripts(App& app, const std::filesystem::path& dir) {
  app.userscripts = std::make_shared<userscripts::ScriptStore>(dir);
  app.userscripts->reload();
  // Asked only after the reload, whose outcome it describes. An empty answer leaves the earlier
  // status in place.
  if (auto left_out = left_out_status(*app.userscripts); !left_out.empty()) app.status = std::move(left_out);
  CatalogCell& cell = catalog_cell();
  std::lock_guard lock(cell.lock);
  // The same folder keeps the catalog already in memory.
  if (cell.dir != dir) {
    // Another profile: its own cache is read on the next use.
    cell.dir = dir;
    cell.catalog.reset();
  }
}

void installed_scripts_json(App& app) {
  // Without a store the page's callback still runs, with a document built from an empty list.
  const auto list = app.userscripts ? app.userscripts->snapshot()
                                    : std::make_shared<const std::vector<userscripts::InstalledScript>>();
  nlohmann::json document = userscripts::installed_list_document(*list);
  document["leftOut"] = app.userscripts ? left_out_status(*app.userscripts) : std::string();
  if (app.userscripts) {
    for (auto& item : document["items"]) {
      auto script = app.userscripts->find(item.value("id", std::string()));
      // A script the store no longer finds is left without the extra warning.
      if (!script) continue;
      auto why = userscripts::waiting_for_requires(app.userscripts->dir(), *script,
                                                   app.scripts.deps_fetching.contains(script->id));
      // Goes in front of the script's other warnings.
      if (why) item["warnings"].insert(item["warnings"].begin(), nlohmann::json(*why));
    }
  }
  chrome::run_ui_script(app, "window.usInstalled && window.usInstalled(" + json::dump(document) + ");");
}

// Returns true for each userscriptsCatalog command, even for an unknown act or one that lacks the
// store it needs; those simply do nothing.
bool run_catalog_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name != "userscriptsCatalog") return false;
  if (c.sub == "installed") {
    installed_scripts_json(app);
  } else if (c.sub == "toggle" && app.userscripts) {
    const bool enabled = c.flag("enabled").value_or(false);
    auto done = app.userscripts->set_script_enabled(c.text("id").value_or(""), enabled);
    // Dependencies are fetched only after a successful switch to on.
    if (done && enabled) fetch_script_deps_now(app, c.text("id").value_or(""));
    answer_change(app, done ? (enabled ? "Скрипт включён." : "Скрипт выключен.") : done.error());
  } else if (c.sub == "remove" && app.userscripts) {
    auto done = app.userscripts->delete_userscript(c.text("id").value_or(""));
    answer_change(app, done ? "Скрипт удалён." : done.error());
  } else if (c.sub == "list") {
    // With no fields given this asks for up to 40 entries from offset 0, sorted as "popular", with
    // no search text.
    auto reply = userscripts::query_catalog(*live_catalog(), installed_sources(app), c.text("q").value_or(""),
                                            c.text("sort").value_or("popular"), c.count("offset").value_or(0),
                                            c.count("limit").value_or(40));
    chrome::run_ui_script(app, "window.usCatalog && window.usCatalog(" + json::dump(reply) + ");");
  } else if (c.sub == "refresh") {
    // The page is told at once that a refresh is pending. CatalogRefreshed later calls the same
    // page function with the outcome.
    std::thread(catalog_refresh_worker, app.proxy, c.text("q").value_or("")).detach();
    chrome::run_ui_script(app, "window.usCatalogRefresh && window.usCatalogRefresh({pending:true});");
  } else if (c.sub == "prepare" && c.count("id") && app.userscripts) {
    // The outcome arrives as InstallPrompt; install_prompt then gives the page the token that
    // install, download and cancel send back.
    std::thread(catalog_install_worker, app.proxy, app.userscripts, *c.count("id")).detach();
  } else if (c.sub == "install" || c.sub == "download") {
    confirm_catalog_install(app, c.text("token").value_or(""), c.sub == "download");
  } else if (c.sub == "cancel") {
    // The prompt was dismissed: its token must not install later.
    app.scripts.install_prompts.erase(c.text("token").value_or(""));
  } else if (c.sub == "folder") {
    open_userscripts_folder(app);
  } else if (c.sub == "open") {
    open_catalog_page(app, c.text("url").value_or(""));
  }
  return true;
}

bool run_folder_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name != "userscripts") return false;
  open_userscripts_folder(app);
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
  return true;
}

std::filesystem::path userscripts_folder(const App& app) {
  // Without a store the path is worked out from the profile, so the folder can still be opened.
  return app.userscripts ? app.userscripts->dir() : storage::profile_dir(app.profile_id) / "userscripts";
}

void open_userscripts_folder(App& app) {
  const std::filesystem::path dir = userscripts_folder(app);
  std::error_code ec;
  // A folder that already exists is no error. A failure is only logged, and the steps below still
  // run.
  std::filesystem::create_directories(dir, ec);
  if (ec) log_warn("папка скриптов не создана: " + ec.message());
  // Files the user dropped in since the last look count from now on: the
  // list is read again and new pages get the scripts.
  reload_scripts_for_pages(app);
  // A missing desktop service becomes an error of the same type, so the one check below handles
  // both cases.
  const platform::Status opened = app.system.desktop
                                      ? app.system.desktop->open_path(dir)
                                      : platform::Status(std::unexpected(platform::PlatformError::not_supported(
                                            "file manager")));
  if (opened) return;
  log_warn("не удалось открыть папку скриптов: " + opened.error().text);
  app.status = "Не удалось открыть папку скриптов: " + dir.string();
  chrome::sync_chrome_ui(app);
}

void open_catalog_page(App& app, const std::string& url) {
  // The slash ends the host name, so a longer host that begins with the same text does not match.
  const std::string root = std::string(userscripts::kCatalogSite) + "/";
  if (!url.starts_with(root)) {
    log_warn("адрес не с сайта каталога скриптов не открыт");
    return;
  }
  (void)tabs::new_tab_full(app, url, true, false, false, false);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

}  // namespace lumra::app::scripts
