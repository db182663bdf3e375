/*
 * Puts generated pages in place of dangerous or refused ones, and keeps scripts, switches,
 * permissions and request rules in step with the store. A warning page is tied to one view, side
 * and address by a nonce registered before its HTML is built; the next load of another address
 * there drops the registration. Page scripts come as a normal and a private bundle, which must be
 * rebuilt before views are given them. Tabs are looked up by id at the time of use, and one that
 * is gone is skipped.
 */
#include "app/protection/site_protection.hpp"

#include <filesystem>
#include <system_error>

#include "adblock/page_script/page_script.hpp"
#include "adblock/page_script/page_switches.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "adblock/rules/rules_update.hpp"
#include "app/passwords/page_bridge.hpp"
#include "app/protection/rules_jobs.hpp"
#include "app/router/page_router.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/webview_setup.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "base/crypto_random.hpp"
#include "base/env_config.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "storage/data_dir.hpp"

namespace lumra::app::protection {

namespace {

// With `quotes` the double quote is escaped too, which text inside a double-quoted attribute
// needs. The single quote passes unchanged either way, so the result does not belong in a
// single-quoted attribute.
std::string html_escape(std::string_view text, bool quotes) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': quotes ? out += "&quot;" : out += c; break;
      default: out += c;
    }
  }
  return out;
}

// A JSON string that cannot close the script element or break a line.
std::string script_string(std::string_view text) {
  const std::string json = json::escape(text);
  std::string out;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (json.compare(i, 3, "\xE2\x80\xA8") == 0) out += "\\u2028", i += 2;
    else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) out += "\\u2029", i += 2;
    else out += c;
  }
  return out;
}

}  // namespace

std::string build_danger_page(const std::string& url, const std::optional<std::vector<std::string>>& reasons,
                              bool light, const std::string& nonce) {
  // No reasons and an empty list give the same page, one without reason blocks.
  std::string why;
  if (reasons) {
    for (const auto& r : *reasons) why += "<div class=\"why\">" + html_escape(r, false) + "</div>";
  }
  const std::string bg = light ? "#f4f7fb" : "#070a10";
  const std::string fg = light ? "#1b2436" : "#e9eefb";
  // The address goes in twice, each time escaped for its place: as HTML where the user reads it,
  // and as a script string where the buttons send it. Swapping the two helpers would break one of
  // them.
  return "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Опасный сайт</title><style>"
         "body{margin:0;font:15px system-ui,sans-serif;background:" + bg + ";color:" + fg + "}"
         ".col{max-width:640px;margin:10vh auto;padding:0 24px;text-align:center}"
         ".badge{display:inline-block;width:56px;height:56px;line-height:56px;border-radius:50%;background:#ff6b81;"
         "color:#fff;font-size:32px;font-weight:700}"
         ".why{margin:16px 0;padding:10px 14px;border-left:4px solid #ff6b81;text-align:left}"
         ".addr{font-family:monospace;word-break:break-all;opacity:.8}"
         "button{margin:18px 6px 0;padding:10px 18px;border:0;border-radius:10px;font:inherit;cursor:pointer}"
         "#go{background:linear-gradient(90deg,#4fd1ff,#8b7cff);color:#fff}"
         "</style></head><body class=\"" + std::string(light ? "light" : "dark") + "\"><div class=\"col\">"
         "<div class=\"badge\">!</div><h1>Сайт выглядит опасным</h1>"
         "<p>LUMRA остановил переход: домен есть в локальном списке угроз, либо адрес выглядит подозрительно. "
         "Если ты уверен, что сайт безопасен, можно открыть его вручную.</p>" + why + "<div class=\"addr\">" + html_escape(url, true) + "</div>"
         "<button id=\"go\">Всё равно открыть</button><button id=\"home\">На новую вкладку</button></div><script>"
         "(function(){var u=" + script_string(url) + ",n=" + script_string(nonce) + ";"
         "function send(m){try{window.ipc.postMessage(JSON.stringify(m));}catch(e){}}"
         "document.getElementById('go').onclick=function(){send({tw:'allowbad',url:u,nonce:n});};"
         "document.getElementById('home').onclick=function(){send({tw:'gonav',url:'lumra://newtab',nonce:n});};"
         "})();</script></body></html>";
}

// If the tab is gone, or the event names a right pane that has been closed, `view` stays null: no
// page loads and no nonce is registered.
void show_warning_page(App& app, const UnsafeSite& e) {
  const bool light = app.store.settings.theme == "light";
  Tab* tab = find_tab(app, e.view);
  platform::WebView* view = nullptr;
  if (e.pane && tab && tab->right_pane) {
    RightPane& pane = *tab->right_pane;
    pane.url = e.url;
    pane.title = "Опасный сайт";
    pane.loading = false;
    view = pane.webview.get();
  } else if (!e.pane && tab) {
    tab->url = e.url;
    tab->title = "Опасный сайт";
    tab->search_query.reset();
    tab->loading = false;
    // The tab keeps the diverted address in `url` but shows a page of the browser's own, and this
    // flag records that. show_blocked_page sets it to false.
    tab->internal = true;
    view = tab->webview.get();
  }
  if (view) {
    // The go-on button answers only for this view and this address, once.
    const std::string nonce = router::register_warning_page(app.bridge, e.view, e.pane, e.url);
    // Loaded under kWarningPageBase and not under e.url, so that view_load_started can tell this
    // load from one that leaves the page.
    view->load_html(build_danger_page(e.url, e.reasons, light, nonce), std::string(kWarningPageBase));
    app.protection.unsafe_page_view = UnsafePageView{e.view, e.pane};
  }
}

std::string build_blocked_page(const std::string& url, bool light) {
  const std::string bg = light ? "#f4f7fb" : "#070a10";
  const std::string fg = light ? "#1b2436" : "#e9eefb";
  // An address without a host is named whole in the sentence below.
  const std::string host = base::host_of_url(url).value_or(url);
  // The one switch that lets a blocked host through is the ad-block panel's:
  // the filter refuses the host for every site, whatever its own switch says.
  return "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Страница заблокирована</title><style>"
         "body{margin:0;font:15px system-ui,sans-serif;background:" + bg + ";color:" + fg + "}"
         ".col{max-width:640px;margin:10vh auto;padding:0 24px;text-align:center}"
         ".addr{font-family:monospace;word-break:break-all;opacity:.8}"
         "</style></head><body class=\"" + std::string(light ? "light" : "dark") + "\"><div class=\"col\">"
         "<h1>Страница заблокирована</h1>"
         "<p id=\"why\">LUMRA не открыл страницу: сайт " + base::html_escape(host) +
         " есть в списке блокировки рекламы и слежки.</p>"
         "<p id=\"how\">Если сайт нужен, выключите «Блокировка рекламы и трекеров» в панели «Блокировка рекламы» "
         "(меню браузера) и обновите страницу.</p>"
         "<div class=\"addr\">" + base::html_escape(url) + "</div></div></body></html>";
}

// Shown under the refused address itself, as a page that failed to load
// is: the address bar keeps what the user asked for, the site's panel acts
// on that site, and Reload asks the filter again.
void show_blocked_page(App& app, const BlockedPage& e) {
  Tab* tab = find_tab(app, e.view);
  if (!tab) return;
  platform::WebView* view = nullptr;
  // An event for a right pane that has been closed matches neither branch, so the main side is not
  // overwritten in its place.
  if (e.pane && tab->right_pane) {
    tab->right_pane->url = e.url;
    tab->right_pane->title = "Страница заблокирована";
    tab->right_pane->loading = false;
    view = tab->right_pane->webview.get();
  } else if (!e.pane) {
    tab->url = e.url;
    tab->title = "Страница заблокирована";
    tab->search_query.reset();
    tab->loading = false;
    tab->internal = false;
    view = tab->webview.get();
  }
  if (view) view->show_in_place_of(e.url, build_blocked_page(e.url, app.store.settings.theme == "light"));
}

void view_load_started(App& app, std::uint64_t view_id, bool pane, const std::string& url) {
  // Any other navigation of the view leaves the warning page behind: its
  // button must not work from whatever comes next.
  const auto& w = app.bridge.warning;
  // The warning page's own load is let through by its prefix; without that test it would disarm
  // the button it has just received. Side and view must both match: with a warning in the main
  // side of view 7, a load in its right pane or in view 8 changes nothing.
  if (!w || w->view_id != view_id || w->pane != pane || url.starts_with(kWarningPageBase)) return;
  router::forget_warning_page(app.bridge, view_id);
  app.protection.unsafe_page_view.reset();
}

void rebuild_inject_scripts(App& app) {
  auto& p = app.protection;
  // Made once and then kept, because documents already loaded carry it and a new value would stop
  // their messages from matching. If no random bytes can be had it stays empty, the router accepts
  // no message that needs it, and the next rebuild tries again.
  if (p.bridge_secret.empty()) {
    // Known only to the browser and its isolated world; pages never see it.
    if (auto bytes = base::random_bytes(24)) {
      static constexpr char kHex[] = "0123456789abcdef";
      for (auto b : *bytes) {
        // High half first: the byte 175 gives 10 and 15, so "af". The 24 bytes become 48
        // characters.
        p.bridge_secret += kHex[static_cast<std::uint8_t>(b) >> 4];
        p.bridge_secret += kHex[static_cast<std::uint8_t>(b) & 15];
      }
    }
  }
  // Fetched once, so both bundles carry the same userscripts.
  const userscripts::UserscriptPiece userscripts = scripts::userscript_piece(app);
  p.inject_script = adblock::build_page_init_script(app.store.settings, app.store.site_rules, false, p.bridge_secret,
                                                     userscripts.text, userscripts.sites,
                                                     passwords::page_password_script());
  p.inject_script_private = adblock::build_page_init_script(app.store.settings, app.store.site_rules, true,
                                                             p.bridge_secret, userscripts.text, userscripts.sites,
                                                             passwords::page_password_script());
}

void renew_page_scripts(App& app) {
  rebuild_inject_scripts(app);
  // Over a snapshot of the views; nothing waits for the engine.
  std::vector<std::pair<std::uint64_t, bool>> views;
  // A tab can give two entries, false for its main side and true for its right pane. A side
  // without a webview is left out.
  for (const auto& tab : app.tabs.list) {
    if (tab.webview) views.emplace_back(tab.id, false);
    if (tab.right_pane && tab.right_pane->webview) views.emplace_back(tab.id, true);
  }
  tabs::AppTabsHost host(app, app.tabs);
  for (auto [id, pane] : views) {
    // Looked up again for each entry, since the snapshot holds ids; a tab or pane that has gone
    // leaves `web` null and is passed over.
    Tab* tab = find_tab(app, id);
    platform::WebView* web = nullptr;
    if (tab) web = pane ? (tab->right_pane ? tab->right_pane->webview.get() : nullptr) : tab->webview.get();
    // A non-null `web` was found through `tab`, so `tab` can be used here without another test.
    // Its privacy flag picks the scripts.
    if (web) web->set_document_scripts(host.page_scripts(tab->is_private));
  }
}

// The error goes into the same saved state that startup_rules_check and the report read.
void record_rules_error(const std::string& text) {
  adblock::record_rules_error(adblock::rules_state_path(rules_data_dir()), text);
}

// Builds a complete new map and swaps it in at once, so a host whose rule has lost its permissions
// drops out. Rules without permissions are not entered.
void publish_site_perms(App& app, const std::vector<storage::SiteRule>& rules) {
  base::SitePermissions::Map map;
  for (const auto& rule : rules)
    if (rule.perms) map[rule.host] = *rule.perms;
  app.tabs.cells.site_perms->replace(std::move(map));
}

void install_rules_at_start(App& app) {
  adblock::Rules rules;
  const auto file = adblock::rules_file_path(storage::data_dir_path(base::process_env()));
  std::error_code ec;
  // The overload with `ec` does not throw; if the file cannot be examined it returns false, and a
  // guest then gets the built-in rules.
  if (app.is_guest && !std::filesystem::exists(file, ec)) {
    // A guest session leaves nothing behind outside its own folder, not
    // even the data directory with a rules file in it.
    rules = adblock::builtin_rules();
    rules.sha256 = adblock::rules_hash(rules);
    (void)adblock::current_rules_cell().replace(rules);
  } else {
    (void)adblock::load_rules_at_startup(file);
  }
  // Comes after both branches, since the cell must hold its rules before they are handed on.
  push_request_rules(app);
}

void push_request_rules(App& app) { tabs::publish_request_rules(app.tabs, app.window->views()); }

void push_site_protection(App& app, std::uint64_t view_id) {
  // Acts on the tab's main view; without one there is nothing to switch.
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->webview) return;
  // Only web and file pages run the page script: internal pages (lumra://
  // addresses, the new-tab page) get no switches.
  const std::string_view url = tab->url;
  const bool web_page = base::starts_with_ignore_ascii_case(url, "http://") ||
                        base::starts_with_ignore_ascii_case(url, "https://") ||
                        base::starts_with_ignore_ascii_case(url, "file://");
  if (!web_page) return;
  const auto& st = app.store.settings;
  // A file address may have no host; it is then looked up as an empty one.
  const bool on = adblock::site_protection(base::host_of_url(url).value_or(""), st.protection_on, app.store.site_rules);
  adblock::push_page_switches(*tab->webview, on, st.mouse_gestures);
}
}  // namespace lumra::app::protection
