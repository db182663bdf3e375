#include "app/overlays/overlay_commands.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/state/shared_helpers.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/json_value.hpp"

namespace lumra::app {
namespace {

using tabs::ChromeRect;

void relayout_push(App& app) {
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

// "open" exactly true, four numbers and a positive size, else nothing.
std::optional<ChromeRect> popup_rect(const chrome::ChromeCommand& c) {
  if (!c.flag("open").value_or(false)) return std::nullopt;
  const auto x = c.real("x"), y = c.real("y"), w = c.real("w"), h = c.real("h");
  if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
  return ChromeRect{*x, *y, *w, *h};
}

// [x, y, w, h]: four finite numbers, the size raised to at least 1.
std::optional<ChromeRect> overlay_rect(const chrome::ChromeCommand& c) {
  const std::optional<std::string> text = c.json("rect");
  if (!text) return std::nullopt;
  const auto parsed = json::parse_value(*text);
  if (!parsed) return std::nullopt;
  const auto rect = state::parse_overlay_rect(*parsed);
  if (!rect) return std::nullopt;
  return ChromeRect{rect->x, rect->y, rect->width, rect->height};
}

void suggest(App& app, const chrome::ChromeCommand& c) {
  tabs::LayoutState& l = app.tabs.layout;
  const bool open = c.flag("open").value_or(false);
  const std::optional<ChromeRect> rect = popup_rect(c);
  // The page reports the list on every keystroke: only a change lays out.
  if (open == l.suggest_open && rect == l.suggest_rect) return;
  l.suggest_open = open;
  l.suggest_rect = rect;
  relayout_push(app);
}

void dom_overlay(App& app, const chrome::ChromeCommand& c) {
  tabs::LayoutState& l = app.tabs.layout;
  l.dom_overlay_rect = overlay_rect(c);
  l.dom_overlay_notice = l.dom_overlay_rect && c.flag("notice").value_or(false);
  // Another menu or dialog of the page closes every other overlay, but for
  // the questions the core asked (close the window? restore the tabs?). A
  // notice closes nothing: the page reports one only while nothing else is
  // open, so a report still on its way when a panel opens (by a key, or by
  // a command that crossed it) would take away what the user just opened.
  if (l.dom_overlay_rect && !l.dom_overlay_notice) {
    if (app.ui.open_panel != "close" && app.ui.open_panel != "recovered") app.ui.open_panel.reset();
    l.tab_menu.reset();
    l.suggest_open = false;
    l.suggest_rect.reset();
  }
  relayout_push(app);
}

void tab_menu(App& app, const chrome::ChromeCommand& c) {
  tabs::LayoutState& l = app.tabs.layout;
  l.tab_menu = c.count("id");
  // The menu shows the tab's memory and CPU figures: fresh ones.
  if (l.tab_menu) tabs::sample_process_metrics(app);
  relayout_push(app);
}

}  // namespace

void close_strip_menus(App& app) {
  app.tabs.layout.tab_menu.reset();
  app.downloads.bubble.reset();
}

bool run_overlay_command(App& app, const chrome::ChromeCommand& c) {
  tabs::LayoutState& l = app.tabs.layout;
  const std::string& n = c.name;
  if (n == "suggest") {
    suggest(app, c);
  } else if (n == "panelRect") {
    l.panel_rect = popup_rect(c);
    relayout_push(app);
  } else if (n == "tabCard") {
    l.tab_card_rect = popup_rect(c);
    relayout_push(app);
  } else if (n == "domOverlay") {
    dom_overlay(app, c);
  } else if (n == "tabMenu") {
    tab_menu(app, c);
  } else if (n == "tabMenuClose") {
    if (!l.tab_menu) return true;
    l.tab_menu.reset();
    relayout_push(app);
  } else if (n == "fullbar") {
    l.fullbar_open = c.flag("open").value_or(false) && l.window_fullscreen;
    l.overlay_mode = 255;  // the next layout redoes the overlay's stacking
    tabs::relayout(app);
  } else if (n == "downloadBubbleClose") {
    app.downloads.bubble.reset();
    relayout_push(app);
  } else if (n == "zoom") {
    tabs::zoom_active_tab(app, c.real("delta").value_or(0.0));
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app
