#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/router/router_parts.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::app::router::parts {
namespace {

constexpr std::size_t kCountedHosts = 4096;
// A 32 by 32 PNG as the engine's icon is drawn for the tab strip, base64-encoded.
constexpr std::size_t kFaviconMax = 16384;
constexpr std::string_view kFaviconPrefix = "data:image/png;base64,";
constexpr std::uint32_t kStreamsMax = 32;
constexpr auto kBlockedPushGap = std::chrono::milliseconds(251);

std::uint32_t plus_one(std::uint32_t n) { return n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1; }

void count_host(std::map<std::string, std::uint32_t>& counts, const std::string& host) {
  auto it = counts.find(host);
  if (it != counts.end()) {
    it->second = plus_one(it->second);
  } else if (counts.size() < kCountedHosts) {
    counts.emplace(host, 1);
  }
}

// What the UI page is told of the counts that changed: the badge's total
// for a refused request, and the open panel that draws them (the shield
// panel its site's count, the ad-block panel the video-site ads).
void show_counts(App& app, state::BridgeState& bridge, base::MonotonicTime now) {
  auto& c = bridge.blocked;
  c.push_at = now;
  const bool total = std::exchange(c.total_owed, false), yt = std::exchange(c.yt_owed, false);
  if (total) chrome::run_ui_script(app, "window.setBlocked && window.setBlocked(" + std::to_string(c.total) + ");");
  const auto& panel = app.ui.open_panel;
  if (panel == "shield" || (yt && panel == "adblock")) push(app, bridge);
}

bool bool_or_false(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// A page's icon as the engine read it: a small PNG, or "" for none.
// Never an address: the UI would fetch it off the tab's route.
bool is_icon_data(std::string_view icon) {
  if (icon.empty()) return true;
  if (icon.size() > kFaviconMax || !icon.starts_with(kFaviconPrefix)) return false;
  for (char c : icon.substr(kFaviconPrefix.size()))
    if (!base::is_ascii_alnum(c) && c != '+' && c != '/' && c != '=') return false;
  return true;
}

namespace {

double non_negative(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_number() ? std::max(it->get<double>(), 0.0) : 0.0;
}

}  // namespace

void on_heap(Message& m) {
  auto it = m.body.find("mb");
  if (!m.tab || it == m.body.end() || !it->is_number()) return;
  const double mb = std::max(it->get<double>(), 0.0);
  if (!m.sender.pane) {
    m.tab->heap_mb = mb;
  } else if (m.tab->right_pane) {
    m.tab->right_pane->heap_mb = mb;
  }
}

// The tab keeps what its page said last; the Memory Saver, the session and
// the tab strip read it from there.
void on_msstate(Message& m) {
  if (!m.tab) return;
  Tab& t = *m.tab;
  t.media_playing = bool_or_false(m.body, "media");
  t.form_dirty = bool_or_false(m.body, "form");
  t.typing = bool_or_false(m.body, "typing");
  t.pip = bool_or_false(m.body, "pip");
  // The probe runs in the browser's own world and cannot see the page's
  // stream count; that count arrives by "streams", so a report without the
  // member leaves it alone.
  if (auto streams = m.body.find("streams"); streams != m.body.end())
    t.capture_streams = streams->is_number_unsigned()
                            ? static_cast<std::uint32_t>(std::min<std::uint64_t>(streams->get<std::uint64_t>(), kStreamsMax))
                            : 0;
  // A report of 0, 0 keeps the last position: a page being torn down says 0.
  const double x = non_negative(m.body, "x"), y = non_negative(m.body, "y");
  if (x > 0 || y > 0) {
    t.scroll_x = x;
    t.scroll_y = y;
  }
}

void on_streams(Message& m) {
  // One count per tab: the right pane's page does not speak for it.
  if (!m.tab || m.sender.pane) return;
  auto count = m.body.find("count");
  m.tab->capture_streams = count != m.body.end() && count->is_number_unsigned()
                               ? static_cast<std::uint32_t>(std::min<std::uint64_t>(count->get<std::uint64_t>(), kStreamsMax))
                               : 0;
}

void on_blocked(Message& m, bool youtube_ad) {
  auto& c = m.bridge.blocked;
  if (youtube_ad) {
    c.yt = plus_one(c.yt);
  } else {
    c.total = plus_one(c.total);
    const std::string host(base::trim(text_member(m.body, "host")));
    if (!host.empty() && host.size() <= 255) {
      count_host(c.hosts, host);
      if (m.tab) {
        if (auto page_host = base::host_of_url(m.tab->url); page_host && !page_host->empty()) {
          count_host(c.sites, *page_host);
        }
      }
    }
  }
  (youtube_ad ? c.yt_owed : c.total_owed) = true;
  // A count inside the gap stays owed to the UI page until the loop's next
  // pass (blocked_counts_catch_up): the last reports of a burst show too.
  const auto now = m.app.now();
  if (c.push_at && now - *c.push_at < kBlockedPushGap) return;
  show_counts(m.app, m.bridge, now);
}

}  // namespace lumra::app::router::parts

namespace lumra::app::router {

void blocked_counts_catch_up(App& app, state::BridgeState& bridge) {
  const auto& c = bridge.blocked;
  const auto now = app.now();
  if ((!c.total_owed && !c.yt_owed) || (c.push_at && now - *c.push_at < parts::kBlockedPushGap)) return;
  parts::show_counts(app, bridge, now);
}

void page_icon(App& app, state::BridgeState& bridge, const IconChanged& e) {
  if (e.pane || !parts::is_icon_data(e.icon)) return;
  Tab* tab = find_tab(app, e.view);
  if (!tab || tab->favicon == e.icon) return;
  tab->favicon = e.icon;
  parts::push(app, bridge);
}

}  // namespace lumra::app::router
