#pragma once

// The built-in results page: the loading page a tab shows at once, and the
// finished page made from a result list (or an error text).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/result_parsers.hpp"

namespace lumra::search {

// The error text of a search no source answered.
inline constexpr std::string_view kNoBackendAnswer = "нет ответа от поискового бэкенда";

// The loading page, the same dark page whatever the look.
[[nodiscard]] std::string render_loading_page(std::string_view query);

// The host a result row shows: what follows "://" up to the first "/",
// without any leading "www.".
[[nodiscard]] std::string result_host(std::string_view url);

// The whole page. Results whose address is not an http(s) one are left out.
[[nodiscard]] std::string render_search_results(std::string_view query, const std::vector<SearchResult>& results,
                                                const std::optional<std::string>& error, bool light);

}  // namespace lumra::search
