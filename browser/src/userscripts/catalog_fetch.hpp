#pragma once

// The catalog site over HTTPS: one fetch for list pages and script code,
// the scraping of script cards out of a list page, and the refresh that
// lays them over the live catalog at most once per 120 seconds.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "userscripts/catalog_live.hpp"

namespace lumra::userscripts {

inline constexpr std::string_view kCatalogUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/158.0.0.0 "
    "Safari/537.36 LUMRA/1.2";
inline constexpr std::size_t kCatalogPageLimit = 4'194'304;
inline constexpr std::size_t kCatalogCodeLimit = 8'388'608;

// GET of an https address: the body as text, or a Russian failure text. A
// body longer than `max_bytes` is a failure, never a cut text.
[[nodiscard]] std::expected<std::string, std::string> fetch_catalog(std::string_view url, std::size_t max_bytes,
                                                                    int timeout_seconds);
// The same without the https test, for a local stand-in of the site.
[[nodiscard]] std::expected<std::string, std::string> fetch_catalog_any_scheme(std::string_view url,
                                                                               std::size_t max_bytes,
                                                                               int timeout_seconds);
using CatalogFetch = std::function<std::expected<std::string, std::string>(std::string_view url, std::size_t max_bytes,
                                                                           int timeout_seconds)>;

[[nodiscard]] std::string decode_html_entities(std::string_view text);
[[nodiscard]] std::optional<std::string> html_attr_value(std::string_view html, std::string_view attr);

// The script cards of one list page, first card of each id kept.
[[nodiscard]] std::vector<CatalogScript> scrape_catalog_cards(std::string_view page, std::string_view site,
                                                              std::string_view code_host);
// The list page's address for a search text (empty: the most installed).
[[nodiscard]] std::string catalog_list_url(std::string_view site, std::string_view query);

// Lets one refresh through per 120 seconds; failed ones count too.
class CatalogRefreshLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit CatalogRefreshLimiter(Clock now = {});
  // Nothing when the refresh may go; else the failure text with the wait.
  [[nodiscard]] std::optional<std::string> admit();

 private:
  Clock now_;
  std::mutex lock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

struct CatalogEndpoints {
  std::string site{kCatalogSite};
  std::string code_host{kCatalogCodeHost};
};

// One refresh: admit, fetch, refuse anti-bot pages, scrape, merge. The
// number of entries added, or the failure text.
[[nodiscard]] std::expected<std::uint64_t, std::string> refresh_catalog(LiveCatalog& catalog,
                                                                        CatalogRefreshLimiter& limiter,
                                                                        const CatalogFetch& fetch,
                                                                        const CatalogEndpoints& endpoints,
                                                                        std::string_view query);

}  // namespace lumra::userscripts
