#pragma once

// What the tab operations need of the rest of the program. The App binds it
// to its own members and features; tests bind it to the fake backend.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/events/app_event.hpp"
#include "app/events/channel.hpp"
#include "app/events/event_queue.hpp"
#include "app/tabs/tabs_state.hpp"
#include "base/clock.hpp"
#include "platform/view_extras/view_extras.hpp"
#include "platform/window.hpp"
#include "settings/settings.hpp"

namespace lumra::app::tabs {

// The network route of a new web view: the host's route name and the proxy
// every view of it must use (none on the direct route).
struct RouteChoice {
  std::string route = "default";
  std::optional<platform::ProxySettings> proxy{};
  friend bool operator==(const RouteChoice&, const RouteChoice&) = default;
};

// Site checks of the protection feature that the navigation handler asks.
struct SiteChecks {
  std::function<bool(std::string_view host)> is_malware_test_host{};
  std::function<std::optional<std::vector<std::string>>(std::string_view url)> address_warnings{};
  // Whether the request filter refuses the address (the same decision the
  // engine takes for the page's request).
  std::function<bool(std::string_view url)> blocked_by_filter{};
};

class TabsHost {
 public:
  virtual ~TabsHost() = default;

  virtual platform::Window& window() = 0;
  // The UI page's web view; null before it exists.
  virtual platform::WebView* chrome_view() = 0;
  virtual const settings::Settings& settings() = 0;
  virtual const base::Clock& clock() = 0;
  virtual const EventProxy& proxy() = 0;
  virtual const Sender<AppEvent>& page_sender() = 0;

  // Members of the UI bridge the tab operations write.
  virtual std::string& status_text() = 0;
  virtual std::optional<std::string>& open_panel() = 0;
  virtual bool& context_menu_open() = 0;

  virtual void push() = 0;          // the view model to the UI page
  virtual void save_session() = 0;  // the session snapshot to disk
  virtual void trace(std::string_view line) = 0;  // start-up trace

  virtual std::string new_tab_html() = 0;
  virtual void show_search_page(std::size_t index, const std::string& query) = 0;
  // The page-state probe run in a tab's page.
  virtual std::string probe_script() = 0;
  // The page init script (its private variant for private tabs and panes),
  // as it is now: views made later get a newer one.
  virtual std::vector<platform::DocumentScript> page_scripts(bool is_private) = 0;
  virtual SiteChecks site_checks() = 0;

  // True when the music proxy is on, valid and its route is ready.
  virtual bool music_proxy_ready() = 0;
  virtual bool is_music_site(const std::string& url) = 0;
  // The route of a new view: the music-proxy route, else the private
  // network's, else the default one.
  virtual RouteChoice tab_route(bool music_proxy) = 0;

  // A tab is being closed: drop what other features keep for it (pending
  // userscript installs, the warning-page record).
  virtual void tab_closing(std::uint64_t id) = 0;

  // The downloads feature's notice strip: the download it shows, if any.
  // The layout keeps the strip visible; "downloadBubbleClose" clears it.
  virtual std::optional<std::uint64_t>& download_bubble() = 0;
  // A download of this tab is paused, blocked or in progress.
  virtual bool tab_has_active_download(std::uint64_t tab_id) = 0;
  // Unloading: one more tab discarded, `mem_mb` of memory freed by it (the
  // lifetime counters of the settings).
  virtual void count_discard(double mem_mb) = 0;
  // Samples the process figures now; returns the browser's total megabytes.
  virtual double sample_memory_mb() = 0;
  // Tabs were unloaded with the browser at `mb_before`: the loop reports the
  // memory freed a little later.
  virtual void measure_freed_memory(double mb_before) = 0;
};

// The state and the services, handed together to every operation.
struct Tabs {
  TabsState& state;
  TabsHost& host;

  [[nodiscard]] base::MonotonicTime now() const { return host.clock().monotonic(); }
};

}  // namespace lumra::app::tabs
