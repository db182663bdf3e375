#pragma once

// A search shown in a tab: the built-in results page (a loading page at
// once, the results later from a worker thread) or an outside engine's
// page, as the search-engine setting says.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>

#include "app/events/event_queue.hpp"
#include "search/scrape.hpp"

namespace lumra::app {
struct App;
}

namespace lumra::app::search_page {

// The address a built-in results page stands under.
[[nodiscard]] std::string results_address(const std::string& query);
// The query a results page's address stands for; nullopt for any other
// address (or one that is not exactly what results_address makes).
[[nodiscard]] std::optional<std::string> query_of_address(std::string_view address);

// Nothing happens for an index that is no open tab. A music-proxy tab
// gives the search to a new ordinary tab.
void show_search_page(App& app, std::size_t index, const std::string& query);

// Body of the worker thread: scrapes and posts exactly one SearchResults
// (dropped when the loop is gone).
void search_worker(EventProxy proxy, std::string query, std::uint64_t tab_id, bool light,
                   search::SearchEngines engines);

}  // namespace lumra::app::search_page
