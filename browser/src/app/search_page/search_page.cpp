/*
 * Shows a search in a tab, either on an outside engine's page or on the built-in one.
 * show_search_page picks the tab, wakes it and sets its state on the calling thread; for the
 * built-in page it also loads a placeholder and starts search_worker, which scrapes and posts the
 * HTML back as an event. The tab id travels with the work, because an index may name another tab
 * by the time the results arrive.
 */
#include "app/search_page/search_page.hpp"

#include <thread>
#include <utility>

#include "app/app.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/activate.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "search/address_input.hpp"
#include "search/result_parsers.hpp"
#include "search/results_page.hpp"

namespace lumra::app::search_page {
namespace {

constexpr std::string_view kTitlePrefix = "Поиск: ";

void wake(App& app, std::size_t index) {
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  tabs::wake_tab(t, index);
}

// The search goes to an outside engine's own page.
void show_outside(App& app, Tab& tab, const std::string& query) {
  const std::string encoded = search::encode_query_component(query);
  const std::string address = app.store.settings.search_engine == "google"
                                  ? "https://www.google.com/search?q=" + encoded
                                  : "https://duckduckgo.com/?q=" + encoded;
  // Cleared because the tab no longer stands for a built-in results page.
  tab.search_query.reset();
  tab.url = address;
  tab.title = std::string(kTitlePrefix) + query;
  tab.loading = true;
  tab.internal = false;
  if (tab.webview) tab.webview->navigate(address);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

}  // namespace

std::string results_address(const std::string& query) {
  return "lumra://search?q=" + search::encode_query_component(query);
}

std::optional<std::string> query_of_address(std::string_view address) {
  constexpr std::string_view prefix = "lumra://search?q=";
  if (!address.starts_with(prefix)) return std::nullopt;
  std::string query = search::percent_decode_query_value(address.substr(prefix.size()));
  // Encoding the decoded query again must give the same address, so another spelling of the same
  // query is refused.
  if (results_address(query) != address) return std::nullopt;
  return query;
}

void show_search_page(App& app, std::size_t index, const std::string& query) {
  if (index >= app.tabs.list.size()) return;
  if (app.tabs.list[index].music_proxy) {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
    if (app.tabs.active >= app.tabs.list.size()) return;
    // The new tab is expected to be the active one, so its index is read back from there.
    index = app.tabs.active;
  }
  const std::uint64_t id = app.tabs.list[index].id;
  wake(app, index);
  // Taken only now: opening a tab may grow the list and leave an earlier reference dangling.
  Tab& tab = app.tabs.list[index];
  if (app.store.settings.search_engine != "own") return show_outside(app, tab, query);

  tab.search_query = query;
  tab.url = results_address(query);
  tab.title = std::string(kTitlePrefix) + query;
  tab.loading = true;
  tab.internal = true;
  if (tab.webview) tab.webview->load_html(search::render_loading_page(query), tab.url);
  chrome::sync_chrome_ui(app);
  // No handle is kept: the thread owns copies and reports only by its event.
  std::thread(search_worker, app.proxy, query, id, app.store.settings.theme == "light", app.search_engines).detach();
}

void search_worker(EventProxy proxy, std::string query, std::uint64_t tab_id, bool light,
                   search::SearchEngines engines) {
  // Scraping comes before the send because the send moves `query` away.
  std::string html = search::search_scrape(query, light, engines);
  (void)send_app_event(proxy, SearchResults{std::move(query), std::move(html), tab_id});
}

}  // namespace lumra::app::search_page
