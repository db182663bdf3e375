#include "app/userscripts/page_scripts.hpp"

#include <openssl/crypto.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "adblock/page_script/page_script.hpp"
#include "app/chrome/binding/ui_bridge.hpp"
#include "app/protection/site_protection.hpp"
#include "app/state/shared_helpers.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/close.hpp"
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

namespace lumra::app::scripts {

std::string userscript_piece(const App& app) {
  if (!app.userscripts) return {};
  auto runtime = assets::inject::find_piece("gm_runtime.js");
  if (!runtime) return {};
  const auto list = app.userscripts->snapshot();
  return userscripts::build_userscript_piece(app.userscripts->dir(), *runtime, *list,
                                             app.protection.bridge_secret);
}

namespace {

void script_deps_worker(EventProxy proxy, std::filesystem::path dir,
                        std::vector<userscripts::ScriptDeps> scripts) {
  if (userscripts::fetch_script_deps(dir, scripts, [](const std::string& url) {
        return userscripts::fetch_dep_https(url);
      }))
    (void)send_app_event(proxy, ScriptsUpdated{});
}

}  // namespace

void start_script_deps_worker(App& app) {
  if (!app.userscripts) return;
  // The list is copied here, on the main thread; the worker touches only
  // the network and the cache folder.
  std::vector<userscripts::ScriptDeps> scripts;
  for (const auto& s : *app.userscripts->snapshot())
    if (!s.requires_.empty() || !s.resources.empty()) scripts.push_back({s.id, s.requires_, s.resources});
  if (scripts.empty()) return;
  std::thread(script_deps_worker, app.proxy, app.userscripts->dir(), std::move(scripts)).detach();
}

void reload_scripts_for_pages(App& app) {
  if (app.userscripts) app.userscripts->reload();
  protection::rebuild_inject_scripts(app);
}

namespace {

// The views that proved they run the runtime, per run: the run's bridge
// secret names it (each App makes its own), so the record needs no member
// of the App and never mixes two of them.
std::set<std::uint64_t>& runtime_views(const App& app) {
  static std::map<std::string, std::set<std::uint64_t>> views;
  return views[app.protection.bridge_secret];
}

}  // namespace

void gm_dispatch(App& app, std::uint64_t view_id, const std::string& payload) {
  if (app.protection.bridge_secret.empty() || !runtime_views(app).contains(view_id)) return;
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->webview) return;
  tab->webview->run_script("window.__lumraGmDispatch && window.__lumraGmDispatch(" +
                               json::dump(nlohmann::json(userscripts::dispatch_secret(app.protection.bridge_secret))) +
                               ", " + payload + ");",
                           platform::ScriptWorld::page);
}

namespace {

std::string text_of(const nlohmann::json& m, const char* name) {
  auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool music_script_token_valid(const App& app, const nlohmann::json& message) {
  const std::string& secret = app.protection.bridge_secret;
  if (secret.empty() || text_of(message, "script") != userscripts::music_script_id()) return false;
  const std::string token = text_of(message, "token");
  return !token.empty() && same_bytes(userscripts::script_token(secret, userscripts::music_script_id()), token);
}

namespace {

std::uint64_t value_quota(const App& app) {
  const std::uint64_t mb = app.store.settings.userscripts_max_storage_mb;
  return (mb == 0 ? 1 : mb) * 1'048'576ULL;
}

struct Admitted {
  userscripts::InstalledScript script;
  Tab* tab = nullptr;
};

std::optional<Admitted> admit(App& app, std::uint64_t view_id, const nlohmann::json& m) {
  if (app.protection.bridge_secret.empty() || !app.userscripts) return std::nullopt;
  const std::string id = text_of(m, "script");
  auto token = m.find("token");
  if (id.empty() || token == m.end() || !token->is_string() || token->get_ref<const std::string&>().empty())
    return std::nullopt;
  if (!same_bytes(userscripts::script_token(app.protection.bridge_secret, id), token->get_ref<const std::string&>()))
    return std::nullopt;
  auto script = app.userscripts->find(id);
  if (!script || !script->enabled) return std::nullopt;
  Tab* tab = find_tab(app, view_id);
  if (!tab) return std::nullopt;
  // The message's origin must be the tab page's: a frame of another site
  // cannot speak for a script the page runs.
  auto origin = base::url_origin(tab->url);
  if (!origin || !base::equals_ignore_ascii_case(state::normalize_origin(*origin),
                                                 state::normalize_origin(text_of(m, "origin"))))
    return std::nullopt;
  const std::string href = text_of(m, "href");
  const std::string& page = href.size() >= 4 && href.starts_with("http") ? href : tab->url;
  if (!userscripts::script_matches_url(*script, page)) return std::nullopt;
  return Admitted{std::move(*script), tab};
}

// Tells the other tabs' runtimes, so listeners there hear of the change.
void gm_reply(App& app, std::uint64_t sender, const nlohmann::json& payload) {
  const std::string text = json::dump(payload);
  std::vector<std::uint64_t> views;
  for (const auto& tab : app.tabs.list)
    if (tab.id != sender && tab.webview) views.push_back(tab.id);
  for (auto id : views) gm_dispatch(app, id, text);
}

void set_value(App& app, std::uint64_t view_id, const Admitted& a, const nlohmann::json& m) {
  auto it = m.find("value");
  const nlohmann::json value = it != m.end() ? *it : nlohmann::json(nullptr);
  const auto dir = app.userscripts->dir();
  if (auto done = userscripts::gm_set_value(dir, a.script.id, text_of(m, "key"), value, value_quota(app)); !done) {
    userscripts::record_script_error(dir, a.script.id, done.error());
    return;
  }
  // Pages created from now on boot with the new value.
  protection::rebuild_inject_scripts(app);
  gm_reply(app, view_id,
           {{"type", "value"}, {"script", a.script.id}, {"key", text_of(m, "key")}, {"value", value}, {"deleted", false}});
}

void delete_value(App& app, std::uint64_t view_id, const Admitted& a, const nlohmann::json& m) {
  if (!userscripts::gm_delete_value(app.userscripts->dir(), a.script.id, text_of(m, "key"))) return;
  protection::rebuild_inject_scripts(app);
  gm_reply(app, view_id,
           {{"type", "value"}, {"script", a.script.id}, {"key", text_of(m, "key")}, {"value", nullptr}, {"deleted", true}});
}

void open_tab(App& app, std::uint64_t view_id, const Admitted& a, const nlohmann::json& m) {
  const std::string url = text_of(m, "url");
  if (!(url.size() >= 7 && url.starts_with("http://")) && !(url.size() > 8 && url.starts_with("https://"))) return;
  auto active = m.find("active");
  const bool activate = active != m.end() && active->is_boolean() ? active->get<bool>() : true;
  (void)tabs::new_tab_full(app, url, activate, false, false, a.tab->is_private);
  const std::uint64_t id = app.tabs.list.empty() ? 0 : app.tabs.list.back().id;
  gm_dispatch(app, view_id, json::dump(nlohmann::json{{"type", "openTab"}, {"reqId", text_of(m, "reqId")}, {"id", id}}));
}

void close_tab(App& app, const nlohmann::json& m) {
  auto id = m.find("id");
  if (id == m.end() || !id->is_number_unsigned()) return;
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  tabs::close_tab(t, id->get<std::uint64_t>());
}

}  // namespace

void handle_gm_message(App& app, std::uint64_t view_id, const nlohmann::json& message) {
  auto admitted = admit(app, view_id, message);
  if (!admitted) return;
  runtime_views(app).insert(view_id);
  const std::string op = text_of(message, "op");
  // "hello" (a page's runtime announcing itself) needs nothing beyond the admission.
  if (op == "setValue") return set_value(app, view_id, *admitted, message);
  if (op == "deleteValue") return delete_value(app, view_id, *admitted, message);
  if (op == "openTab") return open_tab(app, view_id, *admitted, message);
  if (op == "closeTab") return close_tab(app, message);
  if (op == "error") {
    const std::string text = message.contains("message") && message["message"].is_string()
                                 ? message["message"].get<std::string>()
                                 : std::string("script error");
    return userscripts::record_script_error(app.userscripts->dir(), admitted->script.id, text);
  }
  // Menus, network requests and downloads are answered by their own
  // owners once they exist; until then the page's handle waits for its timer.
  if (op == "menu" || op == "menuRemove" || op == "xhr" || op == "download")
    log_info("userscript: операция ещё не поддерживается: " + op);
}

}  // namespace lumra::app::scripts
