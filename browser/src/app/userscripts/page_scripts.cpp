/*
 * Connects installed userscripts with the pages they run in. One half builds the injected piece
 * and fetches dependencies on a detached thread, whose ScriptsUpdated event makes the main thread
 * reload the list and renew the page scripts. The other half takes page messages:
 * handle_gm_message has admit check token, script, tab and origins, marks the view as running the
 * runtime, then hands the message to one operation. Replies go out through gm_dispatch, which
 * stays silent for views without that mark, and gm_page_started removes the mark when a new
 * document loads.
 */
#include "app/userscripts/page_scripts.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "adblock/page_script/page_script.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/protection/site_protection.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/userscripts/gm_requests.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "inject/inject_pieces.hpp"
#include "userscripts/db.hpp"
#include "userscripts/deps.hpp"
#include "userscripts/inject.hpp"
#include "userscripts/url_match.hpp"
#include "userscripts/values.hpp"
#include "vault/origin.hpp"

namespace lumra::app::scripts {

// Gives an empty piece when there is no script store or the runtime asset is not found, since boot
// calls without the runtime would have nothing to call.
userscripts::UserscriptPiece userscript_piece(const App& app) {
  if (!app.userscripts) return {};
  auto runtime = assets::inject::find_piece("gm_runtime.js");
  if (!runtime) return {};
  const auto list = app.userscripts->snapshot();
  return userscripts::build_userscript_piece(app.userscripts->dir(), *runtime, *list,
                                             app.protection.bridge_secret);
}

namespace {

// Reports every pass, new files or not: the rows of its scripts stop saying
// they wait.
void script_deps_worker(EventProxy proxy, std::filesystem::path dir, std::vector<userscripts::ScriptDeps> scripts) {
  // Every id of the pass is reported back, also those whose files failed, because
  // script_deps_fetched clears its bookkeeping by this list.
  std::vector<std::string> ids;
  for (const auto& s : scripts) ids.push_back(s.id);
  const bool written = userscripts::fetch_script_deps(dir, scripts, [](const std::string& url) {
    return userscripts::fetch_dep_https(url);
  });
  (void)send_app_event(proxy, ScriptsUpdated{std::move(ids), written});
}

void spawn_deps_worker(App& app, std::vector<userscripts::ScriptDeps> scripts) {
  if (scripts.empty()) return;
  // The ids are copied first because `scripts` is moved into the thread.
  std::vector<std::string> ids;
  for (const auto& s : scripts) ids.push_back(s.id);
  try {
    std::thread(script_deps_worker, app.proxy, app.userscripts->dir(), std::move(scripts)).detach();
  } catch (const std::system_error& e) {
    log_warn(std::string("зависимости скриптов не загружаются: ") + e.what());
    return;
  }
  // Marked only after the thread has started, so a failed start leaves no id behind that would
  // block later passes. The end of the pass arrives as an event, which is handled after this
  // insertion.
  app.scripts.deps_fetching.insert(ids.begin(), ids.end());
}

}  // namespace

void start_script_deps_worker(App& app) {
  if (!app.userscripts) return;
  // The list is copied here, on the main thread; the worker touches only
  // the network and the cache folder.
  std::vector<userscripts::ScriptDeps> scripts;
  // Scripts with neither requires nor resources are left out; if none remain, spawn_deps_worker
  // returns without a thread.
  for (const auto& s : *app.userscripts->snapshot())
    if (!s.requires_.empty() || !s.resources.empty()) scripts.push_back({s.id, s.requires_, s.resources});
  spawn_deps_worker(app, std::move(scripts));
}

void fetch_script_deps_now(App& app, const std::string& id) {
  if (!app.userscripts) return;
  // Only one pass per script is requested from here at a time. The id is noted in a set, so three
  // updates during one pass lead to one further pass, not three.
  if (app.scripts.deps_fetching.contains(id)) {
    // The pass under way took the script as it was then; an update since
    // may name another @require.
    app.scripts.deps_again.insert(id);
    return;
  }
  auto script = app.userscripts->find(id);
  if (!script || (script->requires_.empty() && script->resources.empty())) return;
  const auto& dir = app.userscripts->dir();
  // The cache is read with the expected hash beside the address, and a single dependency that
  // cannot be read this way is enough to start a pass.
  const bool missing = std::ranges::any_of(script->requires_, [&](const userscripts::ScriptRequire& r) {
                         return !userscripts::read_cached_dep(dir, userscripts::DepKind::require, r.url, r.sha256);
                       }) ||
                       std::ranges::any_of(script->resources, [&](const userscripts::ScriptResource& r) {
                         return !userscripts::read_cached_dep(dir, userscripts::DepKind::resource, r.url, r.sha256);
                       });
  if (!missing) return;
  // The whole lists are handed over, not just what is missing; fetch_script_deps sorts that out.
  spawn_deps_worker(app, {{script->id, script->requires_, script->resources}});
}

void script_deps_fetched(App& app, const ScriptsUpdated& e) {
  // The ids must leave `deps_fetching` before the last loop: fetch_script_deps_now would otherwise
  // take the pass as still running and put the id back into `deps_again` without starting
  // anything.
  for (const auto& id : e.fetched) app.scripts.deps_fetching.erase(id);
  // Without new files the pages' scripts are unchanged, so the reload is skipped.
  if (e.written) reload_scripts_for_pages(app);
  for (const auto& id : e.fetched)
    if (app.scripts.deps_again.erase(id) > 0) fetch_script_deps_now(app, id);
}

void reload_scripts_for_pages(App& app) {
  if (app.userscripts) app.userscripts->reload();
  protection::renew_page_scripts(app);
}

namespace {

// A missing member and one of another type both give the empty text, so callers that need a value
// test for empty.
std::string text_of(const nlohmann::json& m, const char* name) {
  auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The size is compared first because CRYPTO_memcmp reads the same number of bytes from both sides.
// It takes equally long wherever the texts differ, so timing does not tell how much of a token was
// right.
bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The token is not stored anywhere here: it is computed again from this run's secret and the
// script id, then compared. An empty secret refuses everything before that.
bool music_script_token_valid(const App& app, const nlohmann::json& message) {
  const std::string& secret = app.protection.bridge_secret;
  const std::string id = text_of(message, "script");
  if (secret.empty() || !userscripts::is_music_script_id(id)) return false;
  // The header's id is a name and namespace that a script installed from an
  // address could take too; the token is only the folder's own file's.
  if (app.userscripts) {
    auto script = app.userscripts->find(id);
    if (!script || !userscripts::is_music_script(*script)) return false;
  }
  const std::string token = text_of(message, "token");
  return !token.empty() && same_bytes(userscripts::script_token(secret, id), token);
}

namespace {

// A setting of 0 counts as 1 MB, so scripts can still store something; 5 gives 5,242,880 bytes.
std::uint64_t value_quota(const App& app) {
  const std::uint64_t mb = app.store.settings.userscripts_max_storage_mb;
  return (mb == 0 ? 1 : mb) * 1'048'576ULL;
}

// Null means there is no such view: a pane was asked for and the tab has none, or the view does
// not exist.
platform::WebView* view_of(Tab& tab, bool pane) {
  if (!pane) return tab.webview.get();
  return tab.right_pane ? tab.right_pane->webview.get() : nullptr;
}

const std::string* address_of(const Tab& tab, bool pane) {
  if (!pane) return &tab.url;
  return tab.right_pane ? &tab.right_pane->url : nullptr;
}

// Both sides go through the same normalization before the comparison, so spelling differences it
// removes do not matter.
bool same_origin(const std::string& a, const std::string& b) {
  return base::equals_ignore_ascii_case(vault::normalize_origin(a), vault::normalize_origin(b));
}

// The outcome of admit. `script` is the message's own copy, but `tab` points into the app's tab
// list and must not be used after that list changes.
struct Admitted {
  userscripts::InstalledScript script;
  Tab* tab = nullptr;
  GmPage page;
};

// Checks run from the token to the script, the tab and the addresses, and any failure gives the
// same empty result without a reason.
std::optional<Admitted> admit(App& app, const router::PageIpcSender& sender, const nlohmann::json& m) {
  if (app.protection.bridge_secret.empty() || !app.userscripts) return std::nullopt;
  const std::string id = text_of(m, "script");
  auto token = m.find("token");
  if (id.empty() || token == m.end() || !token->is_string() || token->get_ref<const std::string&>().empty())
    return std::nullopt;
  // The token is derived from the id in the message, so one script's token does not pass under
  // another script's id.
  if (!same_bytes(userscripts::script_token(app.protection.bridge_secret, id), token->get_ref<const std::string&>()))
    return std::nullopt;
  auto script = app.userscripts->find(id);
  if (!script || !script->enabled) return std::nullopt;
  Tab* tab = find_tab(app, sender.view_id);
  if (!tab) return std::nullopt;
  const std::string* page_address = address_of(*tab, sender.pane);
  if (!page_address) return std::nullopt;
  // Who sent it is the engine's word: the frame's own address. A frame of
  // another site than the page (of this tab or of its pane) cannot speak
  // for a script the page runs, and a message that names another origin or
  // address than its frame's is refused.
  auto page_origin = base::url_origin(*page_address);
  auto frame_origin = base::url_origin(sender.sender_url);
  // Needs both addresses to have an origin; a page or frame without one is refused instead of
  // being compared.
  if (!page_origin || !frame_origin || !same_origin(*page_origin, *frame_origin)) return std::nullopt;
  if (!same_origin(*frame_origin, text_of(m, "origin"))) return std::nullopt;
  const std::string href = text_of(m, "href");
  // Only an http or https address is compared; an empty or other `href` is left to the checks
  // around it. Just the origins must agree, so a path that changed since the page loaded does no
  // harm.
  if (href.size() >= 4 && href.starts_with("http")) {
    auto href_origin = base::url_origin(href);
    if (!href_origin || !same_origin(*href_origin, *frame_origin)) return std::nullopt;
  }
  // A right token is not enough: the script must also be meant for the frame's address.
  if (!userscripts::script_matches_url(*script, sender.sender_url)) return std::nullopt;
  GmPage page{{sender.view_id, sender.pane}, sender.sender_url, userscripts::url_host(sender.sender_url)};
  return Admitted{std::move(*script), tab, std::move(page)};
}

}  // namespace

// `payload` is placed in the call as a JavaScript expression, so callers must pass finished JSON
// text, not raw strings. The secret is dumped as JSON too, which supplies its quotes and escapes.
// The leading test of the function makes the call do nothing in a document that does not define
// it.
void gm_dispatch(App& app, userscripts::GmView view, const std::string& payload) {
  if (app.protection.bridge_secret.empty() || !app.scripts.gm_runtime_views.contains(view)) return;
  Tab* tab = find_tab(app, view.tab);
  platform::WebView* web = tab ? view_of(*tab, view.pane) : nullptr;
  if (!web) return;
  web->run_script("window.__lumraGmDispatch && window.__lumraGmDispatch(" +
                      json::dump(nlohmann::json(userscripts::dispatch_secret(app.protection.bridge_secret))) + ", " +
                      payload + ");",
                  platform::ScriptWorld::page);
}

void gm_menu_command_event(App& app, userscripts::GmView view, const std::string& script, const std::string& id) {
  gm_dispatch(app, view, json::dump(nlohmann::json{{"type", "menuCommand"}, {"script", script}, {"id", id}}));
}

std::vector<userscripts::GmMenuCommand> tab_menu_commands(const App& app, userscripts::GmView view) {
  auto it = app.scripts.gm_menus.find(view);
  return it == app.scripts.gm_menus.end() ? std::vector<userscripts::GmMenuCommand>{} : it->second;
}

void gm_page_started(App& app, std::uint64_t view_id, bool pane) {
  // A new document: its runtime has to speak up again, and the commands
  // belonged to the page that is going away.
  const userscripts::GmView view{view_id, pane};
  // Until a message from the new document is admitted, gm_dispatch drops whatever is meant for
  // this view, late answers to the old document's requests included.
  app.scripts.gm_runtime_views.erase(view);
  app.scripts.gm_menus.erase(view);
}

namespace {

// Tells the other pages' runtimes, so listeners there hear of the change.
void gm_reply(App& app, userscripts::GmView sender, const nlohmann::json& payload) {
  const std::string text = json::dump(payload);
  // The views are collected first and called afterwards, so no script is run while the tab list is
  // being walked. Only the exact sender is left out: a change made in the right pane of tab 3 is
  // still told to that tab's main page.
  std::vector<userscripts::GmView> views;
  for (const auto& tab : app.tabs.list) {
    for (bool pane : {false, true}) {
      const userscripts::GmView view{tab.id, pane};
      const bool live = pane ? tab.right_pane && tab.right_pane->webview : static_cast<bool>(tab.webview);
      if (view != sender && live) views.push_back(view);
    }
  }
  for (auto view : views) gm_dispatch(app, view, text);
}

void set_value(App& app, const Admitted& a, const nlohmann::json& m) {
  auto it = m.find("value");
  // A missing value is stored as null, not treated as a deletion.
  const nlohmann::json value = it != m.end() ? *it : nlohmann::json(nullptr);
  const auto dir = app.userscripts->dir();
  // A refused write, for instance over the quota, is recorded as the script's error; the page
  // scripts and other pages are then left as they were.
  if (auto done = userscripts::gm_set_value(dir, a.script.id, text_of(m, "key"), value, value_quota(app)); !done) {
    userscripts::record_script_error(dir, a.script.id, done.error());
    return;
  }
  protection::renew_page_scripts(app);
  gm_reply(app, a.page.view,
           {{"type", "value"}, {"script", a.script.id}, {"key", text_of(m, "key")}, {"value", value}, {"deleted", false}});
}

void delete_value(App& app, const Admitted& a, const nlohmann::json& m) {
  // When nothing was deleted there is no change to tell. On success `deleted` is what sets this
  // event apart from a stored null, as `value` is null in both.
  if (!userscripts::gm_delete_value(app.userscripts->dir(), a.script.id, text_of(m, "key"))) return;
  protection::renew_page_scripts(app);
  gm_reply(app, a.page.view,
           {{"type", "value"}, {"script", a.script.id}, {"key", text_of(m, "key")}, {"value", nullptr}, {"deleted", true}});
}

void open_tab(App& app, const Admitted& a, const nlohmann::json& m) {
  const std::string url = text_of(m, "url");
  // Other schemes are dropped without a reply, and so is a scheme written in capitals, since the
  // comparison is exact.
  if (!(url.size() >= 7 && url.starts_with("http://")) && !(url.size() > 8 && url.starts_with("https://"))) return;
  auto active = m.find("active");
  // The tab comes to the front unless the script passes a boolean false.
  const bool activate = active != m.end() && active->is_boolean() ? active->get<bool>() : true;
  // Read before the tab is opened, because adding to the tab list may move the tabs and leave
  // `a.tab` dangling. The new tab is private when its opener is.
  const bool is_private = a.tab->is_private;
  (void)tabs::new_tab_full(app, url, activate, false, false, is_private);
  const std::uint64_t id = app.tabs.list.empty() ? 0 : app.tabs.list.back().id;
  // Filed under the page view and the script together, which is the key close_tab looks up later.
  if (id != 0) app.scripts.gm_opened_tabs[{a.page.view, a.script.id}].insert(id);
  gm_dispatch(app, a.page.view,
              json::dump(nlohmann::json{{"type", "openTab"}, {"reqId", text_of(m, "reqId")}, {"id", id}}));
}

// Only a tab this script opened from this page: a script must not close
// the user's other tabs.
void close_tab(App& app, const Admitted& a, const nlohmann::json& m) {
  auto id = m.find("id");
  // Negative numbers, fractions and texts are ignored, so the conversion below cannot wrap.
  if (id == m.end() || !id->is_number_unsigned()) return;
  const std::uint64_t target = id->get<std::uint64_t>();
  auto opened = app.scripts.gm_opened_tabs.find({a.page.view, a.script.id});
  if (opened == app.scripts.gm_opened_tabs.end() || !opened->second.contains(target)) return;
  // The record goes before the tab does, so a repeated message for the same id finds nothing. An
  // emptied set is removed with it, to keep the map from growing.
  opened->second.erase(target);
  if (opened->second.empty()) app.scripts.gm_opened_tabs.erase(opened);
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  tabs::close_tab(t, target);
}

void add_menu(App& app, const Admitted& a, const nlohmann::json& m) {
  const std::string id = text_of(m, "id");
  // A command without an id could not be run later, since run_userscript_command ignores an empty
  // one.
  if (id.empty()) return;
  userscripts::add_menu_command(app.scripts.gm_menus[a.page.view], {a.script.id, id, text_of(m, "caption")});
  chrome::sync_chrome_ui(app);
}

void remove_menu(App& app, const Admitted& a, const nlohmann::json& m) {
  auto it = app.scripts.gm_menus.find(a.page.view);
  if (it != app.scripts.gm_menus.end()) {
    userscripts::remove_menu_command(it->second, a.script.id, text_of(m, "id"));
    // add_menu creates the view's entry on its first command; this removes it with the last one.
    if (it->second.empty()) app.scripts.gm_menus.erase(it);
  }
  chrome::sync_chrome_ui(app);
}

}  // namespace

void handle_gm_message(App& app, const router::PageIpcSender& sender, const nlohmann::json& message) {
  auto admitted = admit(app, sender, message);
  if (!admitted) return;
  // Has to come before the operation runs: replies such as the one in open_tab pass through
  // gm_dispatch, which needs this mark. It also makes "hello" useful although no branch handles
  // it.
  app.scripts.gm_runtime_views.insert(admitted->page.view);
  const std::string op = text_of(message, "op");
  // "hello" (a page's runtime announcing itself) needs nothing beyond the admission.
  if (op == "setValue") return set_value(app, *admitted, message);
  if (op == "deleteValue") return delete_value(app, *admitted, message);
  if (op == "openTab") return open_tab(app, *admitted, message);
  if (op == "closeTab") return close_tab(app, *admitted, message);
  if (op == "menu") return add_menu(app, *admitted, message);
  if (op == "menuRemove") return remove_menu(app, *admitted, message);
  if (op == "error") {
    const std::string text = message.contains("message") && message["message"].is_string()
                                 ? message["message"].get<std::string>()
                                 : std::string("script error");
    return userscripts::record_script_error(app.userscripts->dir(), admitted->script.id, text);
  }
  // The frame's own address, as admission read it, is the "self" of @connect.
  if (op == "xhr" || op == "download") return gm_request(app, admitted->page, admitted->script, message);
  if (op == "abort") return gm_abort(app, admitted->page, admitted->script, message);
}

std::optional<userscripts::GmView> focused_page(App& app) {
  // Also covers an empty tab list, where any index is out of range.
  if (app.tabs.active >= app.tabs.list.size()) return std::nullopt;
  const Tab& t = app.tabs.list[app.tabs.active];
  return userscripts::GmView{t.id, tabs::pane_selected(app.tabs)};
}

bool run_userscript_command(App& app, const chrome::ChromeCommand& c) {
  // False means only that the command belongs to someone else. Every later exit returns true, also
  // when nothing was run, so the caller looks no further.
  if (c.name != "userscriptMenu") return false;
  const std::string script = c.text("script").value_or("");
  const std::string id = c.text("id").value_or("");
  auto view = focused_page(app);
  if (script.empty() || id.empty() || !view || !app.userscripts) return true;
  auto installed = app.userscripts->find(script);
  if (!installed || !installed->enabled) return true;
  // The menu shown may be older than the page: after a navigation its commands are gone from the
  // map, and the pick is dropped instead of reaching the new document.
  if (!userscripts::holds_menu_command(tab_menu_commands(app, *view), script, id)) return true;
  gm_menu_command_event(app, *view, script, id);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
  return true;
}

}  // namespace lumra::app::scripts
