/*
 * Carries out the commands that erase browsing data or count what sites keep, picked by name in
 * run_privacy_command. History is erased here, in the Store's list and in the database, while
 * cache, cookies and site data are requested from the engine through the window's views for the
 * App's web route. The outcome goes into app.status before a UI sync; the clean at start sets the
 * status without one. The usage scan is split in two: the request marks the scan as running, and
 * the engine's answer is turned into events sent through the proxy.
 */
#include "app/privacy/binding/privacy_cmds.hpp"

#include <chrono>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/privacy/clean_plan.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "storage/history.hpp"

namespace lumra::app::privacy {
namespace {

// Whole seconds since the clock's epoch. A clock set before the epoch gives 0, because a negative
// count cast to unsigned would become a huge time.
std::uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Both copies of the history: the list the UI shows and the table that
// would bring it back at the next start.
void clear_history(App& app) {
  app.store.history.clear();
  if (auto failed = storage::clear_history_db()) log_warn("история в базе не очищена: " + *failed);
}

bool clear_engine(App& app, std::uint8_t kinds) { return app.window->views().clear_website_data(app.web_route, kinds); }

CleanChoice chosen(const settings::Settings& st) {
  return {.history = st.clean_history, .cache = st.clean_cache, .cookies = st.clean_cookies};
}

}  // namespace

// An unknown `what` clears nothing and keeps the old status, but the UI is still synced.
void clear_browsing_data(App& app, std::string_view what) {
  if (what == "history") {
    clear_history(app);
    profile_store::save_store(app.store);
    app.status = "История очищена.";
  } else if (what == "cache") {
    app.status = clear_engine(app, platform::kWebsiteCache) ? "Кэш очищен." : "Не удалось очистить кэш.";
  } else if (what == "cookies") {
    app.status = clear_engine(app, platform::kWebsiteCookies) ? "Cookies удалены." : "Не удалось удалить cookies.";
  } else if (what == "all") {
    clear_history(app);
    profile_store::save_store(app.store);
    // Both results are stored before they are combined: with the calls written directly into the
    // && below, a failed cache clear would skip the cookies.
    const bool cache = clear_engine(app, platform::kWebsiteCache);
    const bool cookies = clear_engine(app, platform::kWebsiteCookies);
    app.status = cache && cookies ? "История, кэш и cookies очищены." : "История очищена, но не всё удалось удалить.";
  }
  chrome::sync_chrome_ui(app);
}

// With nothing chosen it stops before the time stamp, so an empty clean does not postpone the
// automatic one.
void clean_now(App& app) {
  const CleanChoice choice = chosen(app.store.settings);
  if (!choice.any()) {
    app.status = "Выбери, что чистить: историю, кэш или cookies.";
    chrome::sync_chrome_ui(app);
    return;
  }
  if (choice.history) clear_history(app);
  bool ok = true;
  if (choice.cache) ok = clear_engine(app, platform::kWebsiteCache);
  // The call stands left of `ok` so that it runs even after a failed cache clear. With cache false
  // and cookies true the engine is still asked, and `ok` becomes true && false = false, which
  // selects the "partly cleaned" text.
  if (choice.cookies) ok = clear_engine(app, platform::kWebsiteCookies) && ok;
  // auto_clean_due measures its period from this stamp, so a manual clean restarts the countdown
  // too. It is set before the save so that one write stores it together with the emptied history.
  app.store.last_clean = unix_now();
  profile_store::save_store(app.store);
  const std::string list = chosen_list(choice);
  app.status = ok ? "Очищено: " + list + "." : "Частично очищено: " + list + ". Повтори ещё раз.";
  chrome::sync_chrome_ui(app);
}

namespace {

// The engine's data of the host's domain and the host's own history (the
// list and the table, or its visits would return at the next start).
void wipe_site(App& app, const std::string& host) {
  const bool accepted = app.window->views().clear_site_data(app.web_route, host);
  // The list is filtered first because the table is rewritten from what remains in it. When no
  // entry matched, neither the database nor the Store is written.
  if (drop_history_of_host(app.store.history, host) > 0) {
    if (auto failed = storage::rewrite_history_db(app.store.history)) log_warn("история сайта в базе: " + *failed);
    profile_store::save_store(app.store);
  }
  if (accepted) {
    // Its row of the usage list is gone with its data.
    std::erase_if(app.protection.site_usage, [&](const SiteUsageRow& r) {
      return record_belongs_to(host, r.host) || record_belongs_to(r.host, host);
    });
  }
  app.status = accepted ? "Данные " + host + " удалены. История по этому сайту тоже очищена."
                        : "Не удалось удалить данные " + host + ".";
  chrome::sync_chrome_ui(app);
}

}  // namespace

void clear_site_data(App& app) {
  const Tab* tab = tabs::active_tab(app.tabs);
  if (!tab || !tab->webview) {
    app.status = "Сайт ещё не загружен.";
    chrome::sync_chrome_ui(app);
    return;
  }
  const auto origin = base::url_origin(tab->url);
  const auto host = base::host_of_url(tab->url);
  // An address must have both an origin and a non-empty host, the same condition
  // collect_usage_sites sets for a site.
  if (!origin || !host || host->empty()) {
    app.status = "У этой страницы нет данных сайта.";
    chrome::sync_chrome_ui(app);
    return;
  }
  wipe_site(app, *host);
}

void clear_site_data_of(App& app, std::string_view host) {
  // The name is compared character by character later, so " Example.COM " has to become
  // "example.com" first.
  const std::string name = base::to_ascii_lower(base::trim(host));
  if (name.empty()) {
    app.status = "У этой страницы нет данных сайта.";
    chrome::sync_chrome_ui(app);
    return;
  }
  wipe_site(app, name);
}

void scan_site_usage(App& app) {
  auto& p = app.protection;
  // One scan at a time: a second request would clear the rows and the pending count of the one
  // still running.
  if (p.site_usage_scanning) return;
  const Tab* tab = tabs::active_tab(app.tabs);
  const std::vector<UsageSite> sites = collect_usage_sites(tab ? tab->url : "", app.store.history);
  if (sites.empty()) {
    app.status = "Нет сайтов, по которым можно посчитать место.";
    chrome::sync_chrome_ui(app);
    return;
  }
  p.site_usage.clear();
  p.site_usage_scanning = true;
  // One answer lists every site; it is handed on as one event per site so
  // the list is put together in one place.
  const bool accepted = app.window->views().fetch_site_data(
      app.web_route, [proxy = app.proxy, sites](std::expected<std::vector<platform::SiteDataRecord>, std::string> answer) {
        // The lambda holds copies of the proxy and the sites and does not touch `app`, so it does
        // not depend on this function's locals. A failed answer goes on as an empty record list:
        // with three sites, three events with 0 bytes are still sent, and the pending count can be
        // matched.
        if (!answer) log_warn("место сайтов не посчитано: " + answer.error());
        const auto shares = usage_of_sites(sites, answer.value_or(std::vector<platform::SiteDataRecord>{}));
        for (const auto& s : shares) (void)send_app_event(proxy, SiteUsage{s.host, s.bytes, s.kinds});
      });
  if (accepted) {
    // usage_of_sites returns one share per site, so this is exactly the number of events the
    // callback sends.
    p.site_usage_pending = sites.size();
    app.status = "Считаю место сайтов…";
  } else {
    // No answer will come after a refusal; a flag left set would make the check at the top turn
    // away later scans.
    p.site_usage_scanning = false;
    p.site_usage_pending = 0;
    app.status = "Не удалось запустить подсчёт места сайтов.";
  }
  chrome::sync_chrome_ui(app);
}

void auto_clean_on_start(App& app) {
  const auto& st = app.store.settings;
  const CleanChoice choice = chosen(st);
  // Read once, so the time that decided whether the clean is due is also the one stored as the
  // last clean.
  const std::uint64_t now = unix_now();
  if (!auto_clean_due(st.auto_clean, st.auto_clean_days, app.store.last_clean, now, choice)) return;
  if (choice.history) clear_history(app);
  if (choice.cache) (void)clear_engine(app, platform::kWebsiteCache);
  if (choice.cookies) (void)clear_engine(app, platform::kWebsiteCookies);
  app.store.last_clean = now;
  profile_store::save_store(app.store);
  app.status = "Автоочистка выполнена при запуске.";
}

bool run_privacy_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "clear") {
    clear_browsing_data(app, c.text("what").value_or(""));
  } else if (c.name == "clearHistory") {
    clear_browsing_data(app, "history");
  } else if (c.name == "cleanNow") {
    clean_now(app);
  } else if (c.name == "clearSite") {
    const std::string host = c.text("host").value_or("");
    // Without a host the command means the active tab's site.
    host.empty() ? clear_site_data(app) : clear_site_data_of(app, host);
  } else if (c.name == "cleanUsage") {
    scan_site_usage(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::privacy
