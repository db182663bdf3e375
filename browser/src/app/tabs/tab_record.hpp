#pragma once

// One open tab, its split-view pane and an entry of the recently-closed list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/time.hpp"
#include "platform/web_view.hpp"

namespace lumra::app::tabs {

inline constexpr const char* kNewTabUrl = "lumra://newtab";
inline constexpr const char* kNewTabTitle = "Новая вкладка";

// The page a tab comes back as after a restart in place of one made for a
// single run, and the title its tab shows until that page has loaded.
struct SessionStandIn {
  std::string url{};
  std::string title{};
};

// The split-view right pane, owned by its tab.
struct RightPane {
  std::string url{};
  std::string title{};
  std::vector<std::string> nav_history{};
  std::uint64_t nav_pos = 0;
  std::unique_ptr<platform::WebView> webview{};
  double zoom = 1.0;  // applied whenever the web view is made
  std::uint32_t webview_pid = 0;
  double heap_mb = 0;
  bool loading = false;
  bool settling = false;  // the pane's page has not settled yet
  std::optional<base::MonotonicTime> last_crash{};  // of the pane's page process
};

struct Tab {
  // Identity and page
  std::uint64_t id = 0;
  std::string url{};
  std::string title = kNewTabTitle;
  std::string favicon{};
  bool internal = false;
  std::optional<std::string> search_query{};
  // What the session keeps while the tab shows a page that cannot be
  // loaded again after a restart (an install page): where to come back to.
  std::optional<SessionStandIn> session_stand_in{};
  bool is_private = false;
  bool pinned = false;
  std::string group{};
  bool music_proxy = false;

  // History and view
  std::vector<std::string> nav_history{};
  std::uint64_t nav_pos = 0;
  double scroll_x = 0;
  double scroll_y = 0;
  std::optional<std::pair<double, double>> pending_scroll{};
  double zoom = 1.0;
  bool muted = false;

  // Split view
  std::optional<RightPane> right_pane{};
  double split_ratio = 0.5;
  bool split_flipped = false;

  // Web view and loading; no web view: the tab sleeps.
  std::unique_ptr<platform::WebView> webview{};
  std::uint32_t webview_pid = 0;
  bool loading = false;
  bool settling = false;
  std::optional<base::MonotonicTime> last_crash{};  // of the page process

  // Timing
  base::MonotonicTime activated_at{};
  std::optional<base::MonotonicTime> probed_at{};

  // Memory Saver state, figures and page reports
  bool frozen = false;
  bool freeze_pending = false;
  std::string freeze_note{};
  double heap_mb = 0;
  double mem_mb = 0;
  float cpu_percent = 0;
  std::uint64_t cpu_time = 0;
  bool media_playing = false;
  bool form_dirty = false;
  bool typing = false;
  bool pip = false;
  std::uint32_t capture_streams = 0;
};

struct ClosedTab {
  std::string url{};
  std::string title{};
  std::string group{};
  std::optional<std::string> search_query{};
  bool is_private = false;
  friend bool operator==(const ClosedTab&, const ClosedTab&) = default;
};

inline constexpr std::size_t kClosedTabsCap = 25;

}  // namespace lumra::app::tabs
