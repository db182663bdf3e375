#pragma once

// What the tabs feature keeps in the App: the tab list, the layout's
// members and caches, the retire queue and the shared cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/shared_cells.hpp"
#include "app/tabs/tab_record.hpp"
#include "base/time.hpp"
#include "platform/geometry.hpp"
#include "platform/view_extras/view_extras.hpp"

namespace lumra::app::tabs {

// A rectangle the UI page reports for one of its popups (logical pixels).
struct ChromeRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const ChromeRect&, const ChromeRect&) = default;
};

// A rectangle of the chrome's clip in physical pixels.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The base strip and the popup, card, divider and bubble pieces last applied.
struct RegionCache {
  PixelRect base{};
  std::array<std::optional<PixelRect>, 4> pieces{};
  friend bool operator==(const RegionCache&, const RegionCache&) = default;
};

// The layout's members: what it places and the popups of the UI page it
// keeps visible, each kept here only (the download notice strip is the
// downloads feature's, read through the host).
struct LayoutState {
  platform::Size client_size{-1, -1};
  std::optional<std::uint64_t> page_fullscreen_tab{};
  bool page_fs_window = false;
  bool page_fs_was_maximized = false;
  bool window_fullscreen = false;
  bool fs_was_maximized = false;  // the window was maximised when window fullscreen began
  bool fullbar_open = false;
  bool chrome_hidden = false;
  std::optional<std::uint64_t> shown_tab{};
  std::vector<std::pair<std::uint64_t, base::MonotonicTime>> deferred_hide{};
  // The tab the keyboard went to when it was last shown, by id: closing or
  // moving tabs never makes it name another. Cleared when the view that
  // held the keyboard is retired, so the next layout hands it on.
  std::optional<std::uint64_t> keyboard_tab{};
  bool suggest_open = false;
  std::optional<ChromeRect> suggest_rect{};
  std::optional<ChromeRect> panel_rect{};
  std::optional<std::uint64_t> tab_menu{};
  std::optional<ChromeRect> dom_overlay_rect{};
  bool dom_overlay_notice = false;  // the page overlay is only a notice: it never takes the keyboard
  std::optional<ChromeRect> tab_card_rect{};
  bool region_set = false;
  RegionCache region_cache{};
  std::uint8_t overlay_mode = 255;  // matches no mode: the next relayout acts
  bool overlay_notice = false;       // overlay_mode came from a notice
};

// A web view taken from its tab or pane, destroyed 450 ms or more later.
struct RetiredWebView {
  base::MonotonicTime retired_at{};
  std::unique_ptr<platform::WebView> webview{};
};

// The request rules last handed to the engine's classifier.
struct SentRules {
  std::vector<std::string> blocked_hosts{};
  std::vector<std::pair<std::string, std::string>> path_rules{};
  bool protection_on = true;
  friend bool operator==(const SentRules&, const SentRules&) = default;
};

struct TabsState {
  std::vector<Tab> list{};  // the open tabs in strip order
  std::size_t active = 0;
  std::uint64_t next_tab_id = 1;
  std::vector<ClosedTab> closed_tabs{};
  bool pane_focused = false;
  std::set<std::string> collapsed_groups{};

  LayoutState layout{};
  std::vector<RetiredWebView> retired_webviews{};
  SharedCells cells{};
  std::optional<SentRules> rules_sent{};
};

}  // namespace lumra::app::tabs
