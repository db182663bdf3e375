/*
 * Applies the results of background work to App, one handler for each kind of event.
 * apply_worker_result picks the handler by the event's type and returns false for types it does
 * not handle. A typical handler clears its busy flag, stores the value or the error, sets the
 * status line and then syncs the UI, in that order, so the sync carries the new state. The
 * userscript handlers also call a function of the UI page with a JSON answer.
 */
#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/ai/ai_chat.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/protection/site_protection.hpp"
#include "app/userscripts/gm_requests.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "app/hub.hpp"
#include "app/import_jobs.hpp"
#include "app/net/tor_start.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/update/update_check.hpp"
#include "base/json_value.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::app {
namespace {

// Joins the lambdas into one visitor by bringing their call operators into one overload set. A
// lambda that names the event's type wins over the generic auto& one, which therefore catches just
// the rest.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

constexpr std::size_t kSiteUsageKept = 8;

void push(App& app) { chrome::sync_chrome_ui(app); }

// The page function is called only if it exists. The argument is pasted in as script text, so it
// must already be JSON: usInstallDone with {"ok":true} becomes window.usInstallDone &&
// window.usInstallDone({"ok":true});
void ui_call(App& app, const char* function, const std::string& argument_json) {
  chrome::run_ui_script(app, std::string("window.") + function + " && window." + function + "(" + argument_json + ");");
}

// Collects one site per event and publishes the list when the last one is in.
void site_usage(App& app, SiteUsage& e) {
  auto& p = app.protection;
  p.site_usage.push_back({std::move(e.site), e.bytes, e.kinds});
  const std::uint64_t before = p.site_usage_pending;
  // The guard keeps the unsigned counter from wrapping below zero.
  if (p.site_usage_pending > 0) --p.site_usage_pending;
  // Tests the count from before this result: with three pending the results see 3, 2 and 1, and
  // only the third goes on.
  if (before >= 2) return;
  p.site_usage_scanning = false;
  // Largest first, with equal sizes ordered by host so that the list does not depend on the order
  // of arrival.
  std::stable_sort(p.site_usage.begin(), p.site_usage.end(), [](const auto& a, const auto& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.host < b.host;
  });
  // The engine sizes only its cache: a site that keeps cookies or storage
  // stays in the list with 0 bytes.
  std::erase_if(p.site_usage, [](const auto& s) { return s.bytes == 0 && s.kinds == 0; });
  // Cut only after sorting, so the largest sites are the ones kept.
  if (p.site_usage.size() > kSiteUsageKept) p.site_usage.resize(kSiteUsageKept);
  app.status = p.site_usage.empty() ? "Сайты не занимают заметного места." : "Подсчёт места сайтов готов.";
  push(app);
}

void warp_status(App& app, const WarpStatus& e) {
  auto& v = app.net.vpn;
  if (e.status == "Connected") {
    // A repeated "Connected" keeps the first start time. This needs the old status, which is why
    // warp_status is overwritten only further down.
    if (!(v.warp_status == "Connected" && v.warp_since)) v.warp_since = app.now();
    v.warp_error.clear();
  } else {
    v.warp_since.reset();
    // Other statuses leave an earlier error text in place until a connection clears it.
    if ((e.status == "Error" || e.status == "Missing") && !e.reason.empty()) v.warp_error = e.reason;
  }
  v.warp_status = e.status;
  // Handles an automatic connect once. "Connected" and "Missing" end the wait with nothing to
  // start, the three idle or failed statuses start a connect, and other values leave it pending
  // for the next report.
  if (v.warp_auto_pending) {
    if (e.status == "Connected" || e.status == "Missing") {
      v.warp_auto_pending = false;
    } else if (e.status == "Disconnected" || e.status == "Unknown" || e.status == "Error") {
      // Cleared before the start, so a later failed status does not start another connect.
      v.warp_auto_pending = false;
      net::start_warp_action(app, "connect");
    }
  }
  // The state is stored either way, but the UI is synced only while the panel that shows it is
  // open.
  if (app.ui.open_panel == "warp") push(app);
}

void warp_toggled(App& app, const WarpToggled& e) {
  auto& v = app.net.vpn;
  v.warp_busy = false;
  if (!e.result) {
    v.warp_error = e.result.error();
    app.status = e.result.error();
  } else {
    v.warp_error.clear();
    app.status = *e.result;
    // The result is only a message, so the real connection state is asked for separately.
    net::refresh_warp_status(app);
  }
  push(app);
}

void tor_result(App& app, TorResult& e) { net::on_tor_result(app, e); }

void breach_result(App& app, BreachResult& e) {
  auto& pw = app.passwords;
  pw.breach_busy = false;
  if (!e.result) {
    // The results of an earlier check are left in place.
    pw.breach_error = e.result.error();
    app.status = e.result.error();
  } else if (!e.incomplete.empty()) {
    // Some passwords went unchecked: never report that as "no matches".
    pw.breach_results = std::move(*e.result);
    pw.breach_error = e.incomplete;
    app.status = e.incomplete;
  } else {
    pw.breach_results = std::move(*e.result);
    pw.breach_error.clear();
    // Reads the stored list, because the one in the event has been moved from.
    app.status = pw.breach_results.empty()
                     ? "Проверка утечек: совпадений не найдено."
                     : "Проверка утечек: найдено " + std::to_string(pw.breach_results.size()) +
                           " паролей в известных утечках.";
  }
  push(app);
}

void update_available(App& app, UpdateAvailable& e) {
  app.update.checking = false;
  // Compared before the result is moved into App below. A failed check or a version that is not
  // newer leaves the status line alone.
  if (e.result && update::is_newer_version(e.result->tag, kVersion)) {
    app.status = "Доступна новая версия " + e.result->tag + ".";
  }
  app.update.update = std::move(e.result);
  push(app);
}

void rules_result(App& app, const RulesResult& e) {
  auto& p = app.protection;
  // Only a check the user started speaks in the status line; the daily one
  // at start keeps its outcome for the ad-blocking panel and the log.
  const bool asked = p.rules_updating;
  // Read into asked first, since this clears the mark of a check the user started.
  p.rules_updating = false;
  if (!e.result) {
    p.rules_status = e.result.error();
    protection::record_rules_error(e.result.error());
    if (asked) app.status = "Правила не обновлены: " + e.result.error();
  } else {
    p.rules_status.clear();
    if (asked) app.status = "Правила блокировки обновлены: " + *e.result + ".";
    // The rules and page scripts are renewed before the YouTube tabs are recreated, so those tabs
    // begin with the new ones.
    protection::push_request_rules(app);
    protection::renew_page_scripts(app);
    tabs::recreate_youtube_tabs(app);
  }
  push(app);
}

void scripts_updated(App& app, const ScriptsUpdated& e) {
  // Comes before the list is sent, because the list's warnings depend on which dependencies are
  // still being fetched.
  scripts::script_deps_fetched(app, e);
  if (e.written) app.status = "Скрипты обновлены.";
  push(app);
  scripts::installed_scripts_json(app);
}

// Gives the prepared script a token, keeps it under that token and shows the page its preview. The
// entry stays until confirm_catalog_install takes it or the cancel act erases it.
void install_prompt(App& app, InstallPrompt& e) {
  if (!e.result) return ui_call(app, "usInstallError", json::escape(e.result.error()));
  ++app.scripts.install_counter;
  const std::string id = scripts::new_install_token();
  auto preview = json::parse_value(e.result->preview_json);
  // A preview that does not parse as an object becomes an empty one, so the page still receives
  // the token it needs to answer.
  nlohmann::json object = preview && preview->is_object() ? *preview : nlohmann::json::object();
  object["token"] = id;
  // Moved only now, after the preview has been read from it.
  app.scripts.install_prompts[id] = std::move(*e.result);
  ui_call(app, "usInstallPrompt", json::dump(object));
}

// On failure too the list is sent again and the page gets its callback, with ok false and the
// error text.
void install_done(App& app, const InstallDone& e) {
  nlohmann::json object;
  if (e.result) {
    app.status = "Скрипт «" + *e.result + "» установлен.";
    protection::renew_page_scripts(app);
    object = {{"ok", true}, {"name", *e.result}};
  } else {
    app.status = "Не удалось установить скрипт: " + e.result.error();
    object = {{"ok", false}, {"error", e.result.error()}};
  }
  push(app);
  scripts::installed_scripts_json(app);
  ui_call(app, "usInstallDone", json::dump(object));
}

void script_downloaded(App& app, const ScriptDownloaded& e) {
  nlohmann::json object;
  if (e.result) {
    app.status = "Скрипт «" + e.result->name + "» скачан и установлен: " + e.result->path;
    protection::renew_page_scripts(app);
    // Sent only on success, unlike in install_done.
    scripts::installed_scripts_json(app);
    object = {{"ok", true}, {"name", e.result->name}, {"path", e.result->path}};
  } else {
    app.status = "Не удалось скачать файл скрипта: " + e.result.error();
    object = {{"ok", false}, {"error", e.result.error()}};
  }
  push(app);
  ui_call(app, "usDownloadDone", json::dump(object));
}

void catalog_refreshed(App& app, const CatalogRefreshed& e) {
  nlohmann::json object;
  if (e.result) {
    // Zero added scripts is still a success and gets its own wording.
    app.status = *e.result == 0 ? "Каталог обновлён: новых скриптов нет."
                                : "Каталог обновлён: добавлено " + std::to_string(*e.result) + ".";
    // The summary comes as text, so it is parsed back to be nested as an object rather than a
    // string; if that fails, meta is empty.
    auto meta = json::parse_value(scripts::catalog_summary_json());
    object = {{"ok", true}, {"added", *e.result}, {"meta", meta ? *meta : nlohmann::json::object()}};
  } else {
    app.status = e.result.error();
    object = {{"ok", false}, {"error", e.result.error()}};
  }
  push(app);
  ui_call(app, "usCatalogRefresh", json::dump(object));
}

}  // namespace

// Takes the event as non-const, because several handlers move strings and lists out of it; after a
// true return its contents may be gone.
bool apply_worker_result(App& app, AppEvent& event) {
  return std::visit(
      Overload{
          [&](ProxyProbeResult& e) { app.tabs.proxy_status = std::move(e.text); push(app); return true; },
          [&](SiteUsage& e) { site_usage(app, e); return true; },
          [&](WebviewDataSize& e) {
            app.protection.webview_data_size = e.bytes;
            app.protection.webview_size_busy = false;
            push(app);
            return true;
          },
          [&](WarpStatus& e) { warp_status(app, e); return true; },
          [&](WarpToggled& e) { warp_toggled(app, e); return true; },
          [&](WarpProxy& e) { net::on_warp_proxy(app, e.port); return true; },
          [&](TorResult& e) { tor_result(app, e); return true; },
          [&](AiReply& e) { ai_chat::on_ai_reply(app, e); return true; },
          [&](PageText& e) { ai_chat::on_page_text(app, e); return true; },
          [&](BreachResult& e) { breach_result(app, e); return true; },
          [&](UpdateAvailable& e) { update_available(app, e); return true; },
          [&](RulesResult& e) { rules_result(app, e); return true; },
          [&](GmReply& e) { scripts::gm_dispatch(app, {e.view, e.pane}, e.payload); return true; },
          [&](GmCookies& e) { scripts::gm_cookies_wanted(app, e); return true; },
          [&](ScriptsUpdated& e) { scripts_updated(app, e); return true; },
          [&](ScriptFetched& e) { scripts::apply_script_fetched(app, e); return true; },
          [&](InstallPrompt& e) { install_prompt(app, e); return true; },
          [&](InstallDone& e) { install_done(app, e); return true; },
          [&](ScriptDownloaded& e) { script_downloaded(app, e); return true; },
          [&](CatalogRefreshed& e) { catalog_refreshed(app, e); return true; },
          [&](ImportDone& e) { finish_import(app, e); return true; },
          [&](auto&) { return false; },
      },
      event);
}

}  // namespace lumra::app
