#pragma once

// One open tab as the core keeps it. The tabs feature owns its behaviour;
// the hub and the loop's housekeeping read and change the members below.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/time.hpp"
#include "platform/web_view.hpp"

namespace lumra::app {

// A tab's own back/forward list: at most kNavLimit addresses and the
// position of the current one.
inline constexpr std::size_t kNavLimit = 50;

struct NavList {
  std::vector<std::string> entries{};
  std::size_t pos = 0;
};

// The split-view pane of a tab. It shares the tab's web view id.
struct RightPane {
  std::string url{};
  std::string title{};
  NavList nav{};
  std::unique_ptr<platform::WebView> view{};
  bool loading = false;
  bool just_created = false;  // cleared by its first finished load
  std::uint64_t page_state_stamp = 0;
};

struct Tab {
  std::uint64_t id = 0;  // from App::tabs.next_tab_id
  std::string title{};
  std::string url{};
  std::unique_ptr<platform::WebView> view{};
  std::uint64_t view_id = 0;  // the web view's id; kept while the view is asleep
  std::string group{};
  bool pinned = false;
  bool is_private = false;  // keeps no history
  bool internal = false;    // shows a "lumra://" page
  bool music = false;       // goes through the music proxy
  std::optional<std::string> pending_search{};
  bool loading = false;
  NavList nav{};
  std::optional<std::pair<double, double>> pending_scroll{};
  bool just_woken = false;
  bool frozen = false;
  bool freeze_pending = false;
  base::MonotonicTime last_activated{};
  std::optional<base::MonotonicTime> last_probe{};
  double renderer_mb = 0;
  std::string status{};
  std::optional<RightPane> pane{};
};

}  // namespace lumra::app
