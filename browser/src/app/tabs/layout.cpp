#include "app/tabs/layout.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "adblock/page_script/page_switches.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::tabs {
namespace {

using namespace std::chrono_literals;
using platform::Rect;

void show_page(platform::WebView& view) {
  view.set_visible(true);
  (void)view.set_memory_target(platform::MemoryTarget::normal);
}

bool content_at_top(const Tabs& t, bool page_fs) { return page_fs || t.state.layout.window_fullscreen; }

double split_left(double avail, double ratio) {
  const double min_pane = std::max(std::min(avail * 0.5, 240.0), 1.0);
  const double max_pane = std::max(avail - min_pane, min_pane);
  const double r = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
  return std::clamp(std::round(avail * r), min_pane, max_pane);
}

std::int32_t to_px(double v, double s) {
  const double p = std::round(v * s);
  if (std::isnan(p)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(p, lo, hi));
}

// Edges in logical pixels.
struct Edges {
  double left, top, right, bottom;
};

PixelRect to_pixels(const Edges& e, double s) {
  return {to_px(e.left, s), to_px(e.top, s), to_px(e.right, s), to_px(e.bottom, s)};
}

struct Frame {
  double w, h;       // the logical size
  double w1, h1;     // raised to at least 1
  double strip;      // S
};

Edges clamped(const Frame& f, double x, double y, double w, double h) {
  const double left = std::clamp(x, 0.0, f.w1 - 1);
  const double top = std::clamp(y, std::min(f.strip, f.h1 - 1), f.h1 - 1);
  const double right = std::clamp(x + w, left, f.w1);
  const double bottom = std::clamp(y + h, top, f.h1);
  return {left, top, right, bottom};
}

std::optional<Edges> popup_piece(const Tabs& t, const Frame& f, std::uint8_t mode) {
  const LayoutState& l = t.state.layout;
  auto clamp_rect = [&](const std::optional<ChromeRect>& r) -> std::optional<Edges> {
    if (!r) return std::nullopt;
    return clamped(f, r->x, r->y, r->w, r->h);
  };
  if (mode == 1) return clamp_rect(l.panel_rect);
  if (mode == 4) return clamp_rect(l.dom_overlay_rect);
  // The list's own box: a margin round it shows black where the UI view
  // paints nothing over the page.
  if ((mode == 2 || mode == 7) && l.suggest_rect) return clamp_rect(l.suggest_rect);
  return std::nullopt;
}

std::uint8_t overlay_mode_now(Tabs& t) {
  const LayoutState& l = t.state.layout;
  if (l.tab_menu) return 3;
  if (l.suggest_open) return 2;
  if (t.host.open_panel()) return 1;
  if (l.dom_overlay_rect) return 4;
  if (l.tab_card_rect) return 5;
  if (t.host.download_bubble()) return 7;
  return 0;
}

void remove_region(Tabs& t, platform::WebView* chrome) {
  LayoutState& l = t.state.layout;
  if (!l.region_set) return;
  l.region_set = false;
  if (chrome != nullptr) chrome->set_clip_region(std::nullopt);
}

// Step 12: the chrome's clip region.
void apply_region(Tabs& t, platform::WebView* chrome, std::uint8_t mode, bool page_fs, bool split, double hc) {
  LayoutState& l = t.state.layout;
  // The tab menu takes the whole window unless the page reported where it
  // is (through the card's rectangle, which it holds while the menu is open):
  // this engine draws nothing of the page through the UI view.
  if (page_fs || (mode == 3 && !l.tab_card_rect)) return remove_region(t, chrome);
  const platform::Size size = client_rect_logical(t);
  const double s = t.host.window().scale_factor();
  Frame f{size.w, size.h, std::max(size.w, 1.0), std::max(size.h, 1.0), 0};
  f.strip = l.window_fullscreen ? (l.fullbar_open ? hc : 5.0) : hc;

  std::array<std::optional<Edges>, 4> pieces{};
  pieces[0] = popup_piece(t, f, mode);
  if (l.tab_card_rect) pieces[1] = clamped(f, l.tab_card_rect->x, l.tab_card_rect->y, l.tab_card_rect->w, l.tab_card_rect->h);
  if (split) {
    const Tab& tab = t.state.list[t.state.active];
    const double avail = std::max(f.w - kDividerWidth, 2.0);
    const double left = split_left(avail, tab.split_ratio);
    const double x0 = std::max(left, 0.0);
    const double width = std::max(std::min(left + kDividerWidth, f.w1) - x0, 1.0);
    const double y0 = l.window_fullscreen ? 0.0 : hc;
    pieces[2] = clamped(f, x0, y0, width, std::max(f.h - y0, 1.0));
  }
  if (t.host.download_bubble()) pieces[3] = Edges{0, std::clamp(f.h - 44, std::min(f.strip, f.h1 - 1), f.h1 - 1), f.w, f.h1};
  const bool any = std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.has_value(); });
  if (!l.window_fullscreen && !any) return remove_region(t, chrome);

  RegionCache next{to_pixels({0, 0, f.w, f.strip}, s), {}};
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i]) next.pieces[i] = to_pixels(*pieces[i], s);
  if (l.region_set && l.region_cache == next) return;
  l.region_set = true;
  l.region_cache = next;
  if (chrome == nullptr) return;
  // The engine takes the union in logical pixels of the client area.
  std::vector<Rect> rects;
  auto add = [&](const PixelRect& p) {
    rects.push_back({p.left / s, p.top / s, (p.right - p.left) / s, (p.bottom - p.top) / s});
  };
  add(next.base);
  for (const auto& p : next.pieces)
    if (p) add(*p);
  chrome->set_clip_region(std::move(rects));
}

// The keyboard goes to the tab the user switches to, once: never when its
// view merely settles later, which took it from the address bar mid-word.
// A new-tab page leaves it in the address bar, where the user types next.
// Tabs are told apart by id, so a neighbour that takes a closed tab's
// place is a switch too; and a retired view that held the keyboard hands
// it on (see retire_webview).
void give_keyboard(Tabs& t, Tab* active) {
  LayoutState& l = t.state.layout;
  const std::optional<std::uint64_t> active_id = active ? std::optional(active->id) : std::nullopt;
  if (!active || l.keyboard_tab == active_id) return;
  const bool new_tab_page = active->url == kNewTabUrl || active->url.empty();
  platform::WebView* target = new_tab_page ? t.host.chrome_view() : active->webview.get();
  if (target == nullptr) return;
  target->focus();
  l.keyboard_tab = active_id;
}

// Steps 5 to 8: the active tab's page is shown in front. The page shown
// before never stays in front of it, so no click or key can reach a tab
// that is not the active one; it stays behind until the deferred hide, or,
// while the new page settles (the look's colour is its placeholder), goes
// at once.
void place_active(Tabs& t, Tab* active, const Rect& page_rect) {
  LayoutState& l = t.state.layout;
  const std::optional<std::uint64_t> active_id = active ? std::optional(active->id) : std::nullopt;
  const bool placeholder = t.host.settings().minimize_placeholder && active && active->settling;
  if (active && active->webview) {
    active->webview->set_bounds(page_rect);
    show_page(*active->webview);
    active->webview->set_zoom(active->zoom);
  }
  give_keyboard(t, active);
  if (l.shown_tab == active_id) return;
  if (active && active->webview) active->webview->raise_to_top();
  if (l.shown_tab) {
    const std::uint64_t old = *l.shown_tab;
    Tab* before = find_tab(t.state, old);
    if (placeholder) {
      if (before && before->webview) hide_page(*before->webview);
      std::erase_if(l.deferred_hide, [&](const auto& e) { return e.first == old; });
    } else if (std::none_of(l.deferred_hide.begin(), l.deferred_hide.end(),
                            [&](const auto& e) { return e.first == old; })) {
      l.deferred_hide.emplace_back(old, t.now());
    }
  }
  l.shown_tab = active_id;
}

void place_pane(Tabs& t, Tab* active, const Rect& pane_rect, std::uint8_t mode, bool page_fs) {
  if (!active || !active->right_pane || !active->right_pane->webview) return;
  RightPane& pane = *active->right_pane;
  pane.webview->set_bounds(pane_rect);
  if (pane.settling || page_fs) {
    pane.webview->set_visible(false);
    return;
  }
  show_page(*pane.webview);
  platform::WebView* chrome = t.host.chrome_view();
  if (t.state.layout.window_fullscreen || mode != 0) {
    if (chrome) chrome->raise_to_top();
  } else {
    pane.webview->raise_to_top();
    if (t.state.pane_focused) pane.webview->focus();
  }
}

}  // namespace

std::array<double, 3> chrome_metrics(const settings::Settings& st) {
  double strip = 38, toolbar = 54;
  if (st.ui_style == "chrome") strip = 40, toolbar = 46;
  if (st.ui_style == "helium") strip = 34, toolbar = 34;
  if (st.ui_style == "firefox") strip = 44, toolbar = 40;
  if (st.ui_style == "apple") strip = 40, toolbar = 48;
  if (st.toolbar_hidden) return {strip, 0, 0};
  if (st.address_row) toolbar = 88;
  const double bookmarks = st.bookmarks_bar ? (st.ui_style == "firefox" ? 28 : 34) : 0;
  return {strip, toolbar, bookmarks};
}

double chrome_height(const settings::Settings& st) {
  const auto m = chrome_metrics(st);
  return m[0] + m[1] + m[2];
}

platform::Size client_rect_logical(Tabs& t) {
  platform::Window& window = t.host.window();
  return t.state.layout.window_fullscreen ? window.monitor_size() : window.client_size();
}

std::pair<Rect, Rect> split_geometry(Tabs& t, bool flipped, double ratio) {
  const platform::Size size = client_rect_logical(t);
  const Tab* active = active_tab(t.state);
  const bool page_fs = active && t.state.layout.page_fullscreen_tab == active->id;
  const double top = content_at_top(t, page_fs) ? 0 : chrome_height(t.host.settings());
  const double avail = std::max(size.w - kDividerWidth, 2.0);
  const double left = split_left(avail, ratio);
  const double right = avail - left;
  const double h = std::max(size.h - top, 1.0);
  const Rect first{0, top, std::max(left, 1.0), h};
  const Rect second{left + kDividerWidth, top, std::max(right, 1.0), h};
  if (!flipped) return {first, second};
  return {Rect{left + kDividerWidth, top, std::max(right, 1.0), h}, Rect{0, top, std::max(left, 1.0), h}};
}

Rect new_view_bounds(Tabs& t) {
  const platform::Size size = client_rect_logical(t);
  const LayoutState& l = t.state.layout;
  const Tab* active = active_tab(t.state);
  const bool fs = l.window_fullscreen || (active && l.page_fullscreen_tab == active->id);
  const double top = fs ? 0 : chrome_height(t.host.settings());
  return {0, top, std::max(size.w, 1.0), std::max(size.h - top, 1.0)};
}

void hide_page(platform::WebView& view) {
  view.set_visible(false);
  (void)view.set_memory_target(platform::MemoryTarget::low);
}

void relayout(Tabs& t) {
  TabsState& st = t.state;
  LayoutState& l = st.layout;
  platform::WebView* chrome = t.host.chrome_view();
  const double hc = chrome_height(t.host.settings());

  platform::Size size = client_rect_logical(t);
  if (!(size == l.client_size)) {  // NaN never equals
    l.client_size = size;
    if (chrome) chrome->set_bounds({0, 0, std::max(size.w, 1.0), std::max(size.h, 1.0)});
  }
  Tab* active = active_tab(st);
  const bool page_fs = active && l.page_fullscreen_tab == active->id;
  const bool split = !page_fs && active && active->right_pane;
  Rect page_rect, pane_rect;
  if (split) {
    std::tie(page_rect, pane_rect) = split_geometry(t, active->split_flipped, active->split_ratio);
  } else {
    size = client_rect_logical(t);
    const double top = content_at_top(t, page_fs) ? 0 : hc;
    page_rect = pane_rect = {0, top, std::max(size.w, 1.0), std::max(size.h - top, 1.0)};
  }
  if (page_fs != l.chrome_hidden) {
    l.chrome_hidden = page_fs;
    if (chrome) chrome->set_visible(!page_fs);
    l.overlay_mode = 255;
  }
  for (Tab& tab : st.list)
    if (!tab.url.empty() && tab.settling && !tab.loading && tab.url != kNewTabUrl) tab.settling = false;

  place_active(t, active, page_rect);

  const std::uint8_t mode = overlay_mode_now(t);
  apply_region(t, chrome, mode, page_fs, split, hc);

  const std::uint8_t m = mode == 0 && l.window_fullscreen && !page_fs ? 6 : mode;
  if (m != 0 && !page_fs && chrome) chrome->raise_to_top();
  // A notice shows over the page without taking the keyboard, so its end
  // gives nothing back either: the user may have clicked into the address
  // bar meanwhile and be typing there.
  const bool notice = m == 4 && l.dom_overlay_notice;
  if (m != l.overlay_mode || notice != l.overlay_notice) {
    // The suggestion list closes while the user is still typing in the
    // address bar: the keyboard stays there.
    const bool typing_closed = l.overlay_mode == 2 || l.overlay_notice;
    l.overlay_mode = m;
    l.overlay_notice = notice;
    if (active && active->webview) {
      const bool covered = m >= 1 && m <= 4;
      adblock::push_page_overlay(*active->webview, covered);
    }
    if (m != 0) {
      if (chrome) {
        chrome->raise_to_top();
        if (m <= 4 && !notice) chrome->focus();
      }
    } else if (active && !active->settling && active->webview) {
      active->webview->raise_to_top();
      if (!typing_closed) active->webview->focus();
    }
  }
  place_pane(t, active, pane_rect, mode, page_fs);
  if (mode == 0 && !page_fs && !l.window_fullscreen) {
    if (active && !active->settling && active->webview) active->webview->raise_to_top();
  } else if (l.window_fullscreen && !page_fs && chrome) {
    chrome->raise_to_top();
  }
}

void forget_ui_view_layout(LayoutState& l) {
  // Back to what the layout assumes before it first runs: the new view is
  // shown, unclipped and under every page.
  l.client_size = LayoutState{}.client_size;
  l.chrome_hidden = false;
  l.region_set = false;
  l.overlay_mode = LayoutState{}.overlay_mode;
  l.overlay_notice = false;
  l.shown_tab.reset();
}

void layout_housekeeping(Tabs& t) {
  TabsState& st = t.state;
  const auto now = t.now();
  const std::optional<std::uint64_t> active_id = has_active(st) ? std::optional(st.list[st.active].id) : std::nullopt;
  std::vector<std::pair<std::uint64_t, base::MonotonicTime>> kept;
  for (const auto& [id, queued] : std::exchange(st.layout.deferred_hide, {})) {
    if (id == active_id) continue;
    if (now < queued || now - queued < 250ms) {
      kept.emplace_back(id, queued);
      continue;
    }
    if (Tab* tab = find_tab(st, id); tab && tab->webview) hide_page(*tab->webview);
  }
  // Entries queued while hiding (none today) stay after the kept ones.
  kept.insert(kept.end(), st.layout.deferred_hide.begin(), st.layout.deferred_hide.end());
  st.layout.deferred_hide = std::move(kept);

  Tab* active = active_tab(st);
  if (active && active->settling && !active->loading && now >= active->activated_at &&
      now - active->activated_at >= 800ms) {
    active->settling = false;
    relayout(t);
    t.host.push();
  }
}

}  // namespace lumra::app::tabs
