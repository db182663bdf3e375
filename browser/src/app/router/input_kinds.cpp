#include <chrono>
#include <cstdint>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/context_menu/context_menu.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/router/router_parts.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/handlers.hpp"

namespace lumra::app::router {
namespace parts {
namespace {

// A repeated "proxytab" within this time is ignored: one click, one tab.
constexpr auto kProxytabInterval = std::chrono::milliseconds(1000);

std::int32_t int_member(const nlohmann::json& body, const char* name, std::int32_t fallback) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer()) return fallback;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
}

bool bool_member(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

platform::WebView* gesture_target(Tab* tab, bool pane) {
  if (!tab) return nullptr;
  if (pane) return tab->right_pane && tab->right_pane->webview ? tab->right_pane->webview.get() : nullptr;
  return tab->webview.get();
}

bool is_web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

void on_key(Message& m) {
  if (!has_text(m.body, "combo") || !m.hooks.run_shortcut) return;
  m.hooks.run_shortcut(m.app, text_member(m.body, "combo"));
}

void on_escape(Message& m) {
  const tabs::LayoutState& l = m.app.tabs.layout;
  const bool page_holds = m.tab && l.page_fullscreen_tab == m.tab->id;
  if (l.window_fullscreen && !page_holds) return tabs::toggle_fullscreen(m.app);
  hide_chrome_overlays(m.app, m.bridge, OverlayKeep::none);
}

void on_pointer(Message& m) {
  // A right press opens the page's context menu, and its notice may arrive
  // after the menu it opened: that menu stays.
  const bool secondary = int_member(m.body, "button", 0) == 2;
  hide_chrome_overlays(m.app, m.bridge, secondary ? OverlayKeep::context_menu : OverlayKeep::none);
  // A click in the page ends typing in the bars; when the bars have the
  // focus again by the time this runs (a key like Ctrl+L moved it there),
  // it stays.
  chrome::run_ui_script(m.app,
                        "if (!document.hasFocus() && document.activeElement && document.activeElement.blur) "
                        "document.activeElement.blur();");
}

void on_ctxkey(Message& m) {
  if (m.sender.pane || !m.tab) return;
  const std::string& page = m.tab->url;
  if (!page.starts_with("http://") && !page.starts_with("https://") && !page.starts_with("file://")) return;
  ShowContextMenu request;
  request.view = m.tab->id;
  request.x = int_member(m.body, "x", 12);
  request.y = int_member(m.body, "y", 12);
  request.kind = static_cast<std::uint32_t>(int_member(m.body, "kind", 0));
  request.editable = bool_member(m.body, "editable");
  request.selection = text_member(m.body, "sel");
  request.link = text_member(m.body, "link");
  request.page = page;
  context_menu::open_context_menu_js(m.app, request);
}

void on_gesture(Message& m) { run_gesture(m.app, m.bridge, m.tab, m.sender.pane, text_member(m.body, "action")); }

// Only the active tab gets here; the record is the layout's.
void on_fullscreen(Message& m) {
  if (m.sender.pane) return;
  tabs::page_fullscreen_changed(m.app, bool_member(m.body, "on"));
}

void on_newtab(Message& m) {
  if (!m.internal && !m.secret) return reject(m, kNewtabRejected);
  if (!has_text(m.body, "url")) return;
  const std::string url = text_member(m.body, "url");
  // A web page's link opens what its popups may: a web address, never a
  // file, a data document at top level or one of the browser's own pages.
  if (!m.internal && !tabs::page_may_open(url)) return reject(m, kNewtabAddressRejected);
  (void)tabs::new_tab_full(m.app, url, true, false, false, m.tab->is_private);
}

void on_proxytab(Message& m) {
  // Only the seeded music script asks for this, and only on the user's own
  // click: a page that posts it, even with the bridge secret, opens nothing.
  if (!m.hooks.music_script_token || !m.hooks.music_script_token(m.app, m.body))
    return reject(m, kNoSecretRejected);
  if (!bool_member(m.body, "gesture")) return;
  const std::string url = text_member(m.body, "url");
  if (!is_web_address(url) || !tabs::is_music_site(url)) return;
  const auto now = m.app.now();
  if (m.bridge.proxytab_at && now - *m.bridge.proxytab_at < kProxytabInterval) return;
  m.bridge.proxytab_at = now;
  if (net::music_proxy_enabled(m.app.store.settings)) {
    (void)tabs::new_tab_full(m.app, url, true, true, false, false);
    return;
  }
  m.app.ui.open_panel = "music";
  tabs::relayout(m.app);
  push(m.app, m.bridge);
}

void run_gesture(App& app, state::BridgeState& bridge, Tab* tab, bool pane, std::string_view action) {
  bridge.gesture_ms->store(app.clock->unix_millis());
  platform::WebView* target = gesture_target(tab, pane);
  if (action == "top" || action == "bottom") {
    if (target) {
      target->run_script(action == "top" ? "window.scrollTo({top:0,behavior:'smooth'})"
                                         : "window.scrollTo({top:document.documentElement.scrollHeight,behavior:'smooth'})",
                         platform::ScriptWorld::page);
    }
  } else if (action == "back" || action == "forward") {
    if (target) action == "back" ? target->go_back() : target->go_forward();
    push(app, bridge);
  }
}

}  // namespace parts

void mouse_gesture(App& app, state::BridgeState& bridge, const MouseGesture& gesture) {
  // The drag was made in a view on screen: the active tab or its pane.
  if (app.tabs.active >= app.tabs.list.size() || app.tabs.list[app.tabs.active].id != gesture.view) return;
  parts::run_gesture(app, bridge, &app.tabs.list[app.tabs.active], gesture.pane, gesture.action);
}

void hide_chrome_overlays(App& app, state::BridgeState& bridge, OverlayKeep keep) {
  auto& ui = app.ui;
  const bool panel = ui.open_panel.has_value();
  const bool bubble = app.downloads.bubble.has_value();
  const bool tab_menu = app.tabs.layout.tab_menu.has_value();
  const bool overlay = ui.bookmark_menu_open;
  const bool menu = ui.context_menu_shown && keep != OverlayKeep::context_menu;
  auto& layout = app.tabs.layout;
  const bool suggestions = layout.suggest_open;
  ui.open_panel.reset();
  app.downloads.bubble.reset();
  app.tabs.layout.tab_menu.reset();
  ui.bookmark_menu_open = false;
  if (menu) ui.context_menu_shown = false;
  if (suggestions) {
    layout.suggest_open = false;
    layout.suggest_rect.reset();
    chrome::run_ui_script(app, "window.__lumraHideSug && window.__lumraHideSug();");
  }
  if (overlay) chrome::run_ui_script(app, "window.__lumraHideBmMenu && window.__lumraHideBmMenu();");
  if (menu) chrome::run_ui_script(app, "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();");
  if (!(panel || bubble || tab_menu || overlay || menu || suggestions)) return;
  tabs::relayout(app);
  parts::push(app, bridge);
}

}  // namespace lumra::app::router
