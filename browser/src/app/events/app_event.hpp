#pragma once

// AppEvent: the one message by which worker threads and web-view callbacks
// reach the main thread. A producer builds a value and posts it; the loop
// hands it to the hub, which alone changes the application state. Every
// payload is owned by the event and refers to nothing in the App.
//
// Each variant carries its fixed number (0..42, none is 15), by which logs
// and other modules name it; the variant's index in AppEvent is not it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/events/event_payloads.hpp"

namespace lumra::app {

namespace imports {
struct ImportOutcome;
}
namespace scripts {
struct GmCookieWait;
}

using ViewId = std::uint64_t;

struct ChromeIpc {
  static constexpr std::uint32_t kNumber = 0;
  std::string text;  // the UI page's JSON message
};

struct PageIpc {
  static constexpr std::uint32_t kNumber = 1;
  std::string text;
  ViewId view = 0;
  bool pane = false;
  // The sending document's real address as the engine reported it, so the
  // router judges each message by its own sender, never by a remembered flag.
  std::string sender_url{};
};

struct PageLoad {
  static constexpr std::uint32_t kNumber = 2;
  std::string url;
  ViewId view = 0;
  bool finished = false;  // false when the load starts
  bool pane = false;
};

struct TitleChanged {
  static constexpr std::uint32_t kNumber = 3;
  std::string title;
  ViewId view = 0;
  bool pane = false;
};

struct OpenPopup {
  static constexpr std::uint32_t kNumber = 4;
  std::string url;
  bool opener_music = false;
  bool opener_private = false;
};

struct OpenUrl {
  static constexpr std::uint32_t kNumber = 5;
  std::string url;
};

struct SearchResults {
  static constexpr std::uint32_t kNumber = 6;
  std::string query;
  std::string html;
  ViewId view = 0;
};

struct ProxyProbeResult {
  static constexpr std::uint32_t kNumber = 7;
  std::string text;
};

struct UnsafeSite {
  static constexpr std::uint32_t kNumber = 8;
  std::string url;
  std::optional<std::vector<std::string>> reasons;  // absent for a known test host
  ViewId view = 0;
  bool pane = false;
};

struct NavigateView {
  static constexpr std::uint32_t kNumber = 9;
  std::string url;  // tracking parameters already removed
  ViewId view = 0;
  bool pane = false;
};

struct DownloadUpdate {
  static constexpr std::uint32_t kNumber = 10;
  DownloadEvent event;
};

struct SiteUsage {
  static constexpr std::uint32_t kNumber = 11;
  std::string site;
  std::uint64_t bytes = 0;
  std::uint8_t kinds = 0;  // platform::kSiteData* bits
};

struct WebviewDataSize {
  static constexpr std::uint32_t kNumber = 12;
  std::uint64_t bytes = 0;
};

struct CaptureRequest {
  static constexpr std::uint32_t kNumber = 13;
  ViewId view = 0;
  double width = 0;  // the page's full size in CSS pixels
  double height = 0;
};

struct StatusText {
  static constexpr std::uint32_t kNumber = 14;
  std::string title;
  std::string detail;
  ViewId view = 0;
};

struct WarpStatus {
  static constexpr std::uint32_t kNumber = 16;
  std::string status;  // as the WARP client reports it, or "Error"
  std::string reason;
};

struct WarpToggled {
  static constexpr std::uint32_t kNumber = 17;
  std::expected<std::string, std::string> result;
};

struct WarpProxy {
  static constexpr std::uint32_t kNumber = 18;
  std::optional<std::uint16_t> port;  // present when connected in proxy mode
};

struct TorResult {
  static constexpr std::uint32_t kNumber = 19;
  std::expected<TorStarted, std::string> result;
  std::uint64_t start = 0;  // which start this answers
};

struct AiReply {
  static constexpr std::uint32_t kNumber = 20;
  std::expected<AiAnswer, std::string> result;
};

struct PageText {
  static constexpr std::uint32_t kNumber = 21;
  std::string text;
};

struct BreachResult {
  static constexpr std::uint32_t kNumber = 22;
  std::expected<std::vector<BreachEntry>, std::string> result;
  // Why some passwords went unchecked; the result then holds the rest.
  std::string incomplete{};
};

struct UpdateAvailable {
  static constexpr std::uint32_t kNumber = 23;
  std::expected<ReleaseInfo, std::string> result;
};

struct RulesResult {
  static constexpr std::uint32_t kNumber = 24;
  std::expected<std::string, std::string> result;  // summary or failure
};

struct GmReply {
  static constexpr std::uint32_t kNumber = 25;
  std::string payload;  // JSON for the page's userscript runtime
  ViewId view = 0;
  bool pane = false;  // the tab's right pane asked
};

struct ScriptsUpdated {
  static constexpr std::uint32_t kNumber = 26;
  std::vector<std::string> fetched{};  // the scripts whose dependencies were looked at
  bool written = true;                 // at least one file arrived
};

struct UserscriptUrl {
  static constexpr std::uint32_t kNumber = 27;
  std::string url;
  ViewId view = 0;
  bool pane = false;
};

struct ScriptFetched {
  static constexpr std::uint32_t kNumber = 28;
  std::string token;
  ViewId tab = 0;
  std::uint64_t request = 0;
  std::expected<std::string, std::string> source;
};

struct InstallPrompt {
  static constexpr std::uint32_t kNumber = 29;
  std::expected<InstallCandidate, std::string> result;
};

struct InstallDone {
  static constexpr std::uint32_t kNumber = 30;
  std::expected<std::string, std::string> result;  // installed script name
};

struct ScriptDownloaded {
  static constexpr std::uint32_t kNumber = 31;
  std::expected<DownloadedScript, std::string> result;
};

struct CatalogRefreshed {
  static constexpr std::uint32_t kNumber = 32;
  std::expected<std::uint64_t, std::string> result;  // new catalog entries
};

struct WebviewCrashed {
  static constexpr std::uint32_t kNumber = 33;
  ViewId view = 0;
  std::uint32_t kind = 0;  // the engine's process-failure kind
  bool pane = false;
  bool ui = false;  // the browser's own UI page (`view` and `pane` unused)
  std::string url;  // what the view showed or was loading when it failed
};

struct ShowContextMenu {
  static constexpr std::uint32_t kNumber = 34;
  std::string link;
  std::string source;
  std::string selection;
  std::string page;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t kind = 0;  // target kind as the engine reports it
  bool editable = false;
  bool handled = false;
  ViewId view = 0;  // the id of the tab whose page asked
};

struct FreezeResult {
  static constexpr std::uint32_t kNumber = 35;
  ViewId view = 0;
  bool frozen = false;
};

struct QuitRequested {
  static constexpr std::uint32_t kNumber = 36;
};

// A page's own navigation that the request filter refuses: the view shows
// why instead of staying on a page that never comes.
struct BlockedPage {
  static constexpr std::uint32_t kNumber = 37;
  std::string url;
  ViewId view = 0;
  bool pane = false;
};

// An import's thread is done (app/import_jobs.hpp); what it carries is the
// feature's own and opaque here.
struct ImportDone {
  static constexpr std::uint32_t kNumber = 38;
  std::shared_ptr<imports::ImportOutcome> outcome;
};

// A drag with the right button held, made in a tab's page or pane.
struct MouseGesture {
  static constexpr std::uint32_t kNumber = 39;
  ViewId view = 0;
  bool pane = false;
  std::string action;  // "back", "forward", "top" or "bottom"
};

// A tab's page or pane moved within its document (pushState, a fragment,
// Back or Forward to one): its address after the move.
struct UrlChanged {
  static constexpr std::uint32_t kNumber = 40;
  std::string url;
  ViewId view = 0;
  bool pane = false;
};

// The engine's icon of a tab's page (or pane), read on the tab's own route.
struct IconChanged {
  static constexpr std::uint32_t kNumber = 41;
  std::string icon;  // a PNG data address; "" when the page has none
  ViewId view = 0;
  bool pane = false;
};

// A userscript request's worker asks for the cookies of the address a
// redirect leads to, from the sending page's own cookie store (only the
// main thread may read it); the answer goes into `wait`, whose type is the
// feature's own (app/userscripts/gm_requests.hpp).
struct GmCookies {
  static constexpr std::uint32_t kNumber = 42;
  std::string url;
  ViewId view = 0;
  bool pane = false;
  std::shared_ptr<scripts::GmCookieWait> wait;
};

using AppEvent = std::variant<
    ChromeIpc, PageIpc, PageLoad, TitleChanged, OpenPopup, OpenUrl, SearchResults,
    ProxyProbeResult, UnsafeSite, NavigateView, DownloadUpdate, SiteUsage, WebviewDataSize,
    CaptureRequest, StatusText, WarpStatus, WarpToggled, WarpProxy, TorResult, AiReply,
    PageText, BreachResult, UpdateAvailable, RulesResult, GmReply, ScriptsUpdated,
    UserscriptUrl, ScriptFetched, InstallPrompt, InstallDone, ScriptDownloaded,
    CatalogRefreshed, WebviewCrashed, ShowContextMenu, FreezeResult, QuitRequested, BlockedPage, ImportDone,
    MouseGesture, UrlChanged, IconChanged, GmCookies>;

static_assert(std::variant_size_v<AppEvent> == 42);

// The variant's fixed number (0..42).
[[nodiscard]] std::uint32_t event_number(const AppEvent& event);

// The variant's name ("PageLoad"), for log lines.
[[nodiscard]] std::string_view event_name(const AppEvent& event);

}  // namespace lumra::app
