#pragma once

// What the UI bridge keeps between pushes and page messages: the change
// hashes of the last delivered push, the particle values last sent to
// new-tab pages, the block counters of this run, the warning page that may
// answer, and the zoom of each view.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/tabs/shared_cells.hpp"
#include "base/time.hpp"

namespace lumra::app::state {

// Change hashes of the three long lists at the last push the UI page took.
struct ListHashes {
  std::uint64_t history_hash = 0;
  std::uint64_t bookmarks_hash = 0;
  std::uint64_t downloads_hash = 0;
  std::uint64_t vault_hash = 0;
  // The rows of the open bookmarks or history panel; 0 while it is closed.
  std::uint64_t bookmark_page_hash = 0;
  std::uint64_t history_page_hash = 0;
  std::uint64_t address_marks_hash = 0;  // the address bar's bookmark lookup
  bool pushed_once = false;  // false: the next push carries every list
};

// What the bookmarks or history panel (or the address bar) asked to see:
// its search text and how many rows. Only these rows travel to the UI page, not the whole list.
struct ListView {
  std::string query{};
  std::size_t rows = 0;  // 0: the first page
};

struct ListViews {
  ListView bookmarks{};
  ListView history{};
  // The text typed into the address bar, whose suggestions look it up among
  // the bookmarks the page was not given; empty: none is asked for.
  ListView address{};
  // The password panel's search and rows: a vault may hold tens of thousands.
  ListView passwords{};
};

struct PushState {
  ListHashes hashes{};
  bool particles_paused = false;
  bool particles_dimmed = false;
  // Counts UI documents; a render answer from an older document is stale.
  std::uint64_t document = 0;
  // Set by a render script's answer when it failed in the given document;
  // shared because the answer may come after the caller is gone.
  std::shared_ptr<std::optional<std::uint64_t>> failed_render = std::make_shared<std::optional<std::uint64_t>>();
};

// Requests stopped in pages and video-site ads removed, this run only.
struct BlockCounters {
  std::uint32_t total = 0;
  std::uint32_t yt = 0;
  std::map<std::string, std::uint32_t> hosts{};  // blocked host -> count
  std::map<std::string, std::uint32_t> sites{};  // reporting page's host -> count
  std::optional<base::MonotonicTime> push_at{};
  // Counts changed since the UI page was last told, inside the gap.
  bool total_owed = false;
  bool yt_owed = false;
};

// The dangerous-site warning page that is showing: only its view and pane
// may answer, with its one-time nonce, and only for the diverted host.
struct WarningRecord {
  std::uint64_t view_id = 0;
  bool pane = false;
  std::string nonce{};
  std::string host{};  // empty: the diverted address had no host
};

struct BridgeState {
  PushState push{};
  ListViews lists{};
  BlockCounters blocked{};
  std::optional<WarningRecord> warning{};
  bool first_frame_logged = false;
  std::optional<base::MonotonicTime> proxytab_at{};  // the last accepted "proxytab"
  std::uint64_t rejection_warned_ms = 0;             // Unix ms of the last rejection warning
  // Cells the tabs' web-view handlers read: hosts let past the warning page,
  // and the time of the last mouse gesture (it holds back the context menu).
  std::shared_ptr<tabs::AllowedHosts> allowed_hosts = std::make_shared<tabs::AllowedHosts>();
  std::shared_ptr<std::atomic<std::uint64_t>> gesture_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace lumra::app::state
