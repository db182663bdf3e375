#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.hpp"
#include "platform/web_view.hpp"

namespace lumra::platform {

// A network route: its own cookies, cache and storage (and, later, proxy).
struct RouteOptions {
  std::string name{};
  std::filesystem::path data_dir{};
  std::filesystem::path cache_dir{};
  bool ephemeral = false;  // keeps nothing on disk
};

// A page of the internal "lumra://" scheme.
struct InternalPage {
  std::string mime = "text/html";
  std::string body{};
};
// Called on the main thread with the full address; nullopt answers "not found".
using InternalPageHandler = std::function<std::optional<InternalPage>(const std::string& url)>;

// What the engine's request filter blocks in every web process.
struct RequestRules {
  std::vector<std::string> blocked_hosts{};
  bool protection_on = true;
  // (host, path) pairs: requests to the host whose path matches are blocked.
  std::vector<std::pair<std::string, std::string>> path_rules{};
  friend bool operator==(const RequestRules&, const RequestRules&) = default;
};

// Kinds of a route's website data, as bits: the disk and memory caches with
// the pages' Cache Storage, and the cookies.
inline constexpr std::uint8_t kWebsiteCache = 1;
inline constexpr std::uint8_t kWebsiteCookies = 2;

// What the engine keeps for one site (its registrable domain), as kinds and
// the bytes it can tell: the engine sizes only its disk cache, so
// `cache_bytes` is that and nothing else.
inline constexpr std::uint8_t kSiteDataCookies = 1;
inline constexpr std::uint8_t kSiteDataStorage = 2;  // local and session storage, IndexedDB
inline constexpr std::uint8_t kSiteDataCache = 4;    // disk and memory caches, Cache Storage
inline constexpr std::uint8_t kSiteDataOther = 8;    // service workers, HSTS and the like
struct SiteDataRecord {
  std::string domain{};
  std::uint8_t kinds = 0;
  std::uint64_t cache_bytes = 0;
  friend bool operator==(const SiteDataRecord&, const SiteDataRecord&) = default;
};
// Called once on the main thread, after the caller has returned.
using SiteDataCallback = std::function<void(std::expected<std::vector<SiteDataRecord>, std::string>)>;

// Creates and owns the engine side of the web views of one window. Every
// view must be destroyed before its host (that is, before the window).
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;

  // Adding a name twice fails; views name their route in WebViewOptions.
  [[nodiscard]] virtual Status add_route(const RouteOptions& route) = 0;
  [[nodiscard]] virtual std::expected<std::unique_ptr<WebView>, PlatformError> create_view(
      const WebViewOptions& options, WebViewEvents events) = 0;
  // Serves "lumra://" addresses in every route; without a handler they fail.
  virtual void set_internal_pages(InternalPageHandler handler) = 0;
  // Reaches running web processes at once and new ones when they start.
  virtual void set_request_rules(const RequestRules& rules) = 0;
  // Removes the route's data of the given kinds; the engine finishes in the
  // background. False when the route is unknown or the engine refused.
  [[nodiscard]] virtual bool clear_website_data(const std::string& route, std::uint8_t kinds) = 0;
  // Removes everything the route keeps for `host`: cookies, storage, caches.
  // The engine files data by registrable domain, so the data of the host's
  // sibling subdomains goes with it.
  [[nodiscard]] virtual bool clear_site_data(const std::string& route, const std::string& host) = 0;
  // Lists the sites the route keeps data for. False (and no call) when the
  // route is unknown.
  [[nodiscard]] virtual bool fetch_site_data(const std::string& route, SiteDataCallback done) = 0;
};

// The content a view shows first, by the rule of WebViewOptions.
struct FirstContent {
  enum class Kind { url, html } kind = Kind::url;
  std::string text;      // the address, or the HTML document
  std::string base_url;  // for html
};
FirstContent first_content(const WebViewOptions& options);

}  // namespace lumra::platform
