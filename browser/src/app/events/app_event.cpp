/*
 * Labels an event in two ways: the number comes from the type it holds, the name from its index in
 * the variant. These differ after the unused 15: WarpStatus is number 16 at index 15.
 */
#include "app/events/app_event.hpp"

#include <array>

namespace lumra::app {
namespace {

// Names in variant order; the static_assert keeps them in step with AppEvent.
constexpr std::array<std::string_view, 42> kNames = {
    "ChromeIpc",     "PageIpc",          "PageLoad",        "TitleChanged",
    "OpenPopup",     "OpenUrl",          "SearchResults",   "ProxyProbeResult",
    "UnsafeSite",    "NavigateView",     "DownloadUpdate",  "SiteUsage",
    "WebviewDataSize", "CaptureRequest", "StatusText",      "WarpStatus",
    "WarpToggled",   "WarpProxy",        "TorResult",       "AiReply",
    "PageText",      "BreachResult",     "UpdateAvailable", "RulesResult",
    "GmReply",       "ScriptsUpdated",   "UserscriptUrl",   "ScriptFetched",
    "InstallPrompt", "InstallDone",      "ScriptDownloaded", "CatalogRefreshed",
    "WebviewCrashed", "ShowContextMenu", "FreezeResult",    "QuitRequested",
    "BlockedPage",     "ImportDone",      "MouseGesture",
    "UrlChanged",    "IconChanged",      "GmCookies"};
// Compares sizes alone, so a new name must be put at its type's position in AppEvent by hand.
static_assert(kNames.size() == std::variant_size_v<AppEvent>);

}  // namespace

std::uint32_t event_number(const AppEvent& event) {
  return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kNumber; }, event);
}

// at() throws for a variant left without a value, whose index is out of range.
std::string_view event_name(const AppEvent& event) { return kNames.at(event.index()); }

}  // namespace lumra::app
