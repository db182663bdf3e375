#include "app/state/ui_push.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/passwords/vault_view.hpp"
#include "app/state/list_hashes.hpp"
#include "app/state/list_pages.hpp"
#include "app/state/view_model.hpp"
#include "base/json_value.hpp"

namespace lumra::app::state {
namespace {

constexpr auto kThrottle = std::chrono::milliseconds(300);

bool wanted_pause(const App& app) {
  const auto& s = app.store.settings;
  if (s.particles_pause_settings && app.ui.open_panel == "settings") return true;
  if (s.particles_pause_minimized && app.win.minimized) return true;
  if (s.particles_pause_battery && app.tabs.on_ac != 2) return app.tabs.on_ac == 0;
  return false;
}

// Runs `call(true|false)` in the main view of every new-tab tab.
void tell_new_tab_pages(App& app, const char* function, bool value) {
  const std::string source = std::string("window.") + function + " && window." + function + "(" +
                             (value ? "true" : "false") + ")";
  for (Tab& t : app.tabs.list) {
    if (!t.webview || !(t.url.empty() || t.url == "lumra://newtab")) continue;
    t.webview->run_script(source, platform::ScriptWorld::page);
  }
}

void sync_particles(App& app, BridgeState& bridge) {
  const bool pause = wanted_pause(app);
  if (pause != bridge.push.particles_paused) {
    bridge.push.particles_paused = pause;
    tell_new_tab_pages(app, "__lumraPauseParticles", pause);
  }
  const bool dim = app.store.settings.particles_focus_dim && app.tabs.layout.page_fullscreen_tab.has_value();
  if (dim != bridge.push.particles_dimmed) {
    bridge.push.particles_dimmed = dim;
    tell_new_tab_pages(app, "__lumraParticlesDim", dim);
  }
}

// The rows of the bookmarks or history panel while it is open, and the
// bookmarks found for the address bar's text. A closed panel forgets its
// search and pages: it opens again on its first page.
struct PanelPages {
  std::optional<ListPage> bookmarks;
  std::optional<ListPage> history;
  std::optional<ListPage> address;  // the address bar's bookmark lookup
};

PanelPages open_panel_pages(const App& app, ListViews& views) {
  PanelPages pages;
  if (app.ui.open_panel == "bookmarks") pages.bookmarks = bookmark_page(app.store.bookmarks, views.bookmarks);
  else views.bookmarks = {};
  if (app.ui.open_panel == "history") pages.history = history_page(app.store.history, views.history);
  else views.history = {};
  if (app.ui.open_panel != "passwords") views.passwords = {};
  if (!views.address.query.empty()) pages.address = address_marks(app.store.bookmarks, views.address.query);
  return pages;
}

}  // namespace

void sync_chrome_ui(App& app, BridgeState& bridge) {
  auto& failed = *bridge.push.failed_render;
  if (failed && *failed == bridge.push.document) bridge.push.hashes.pushed_once = false;
  failed.reset();
  sync_particles(app, bridge);
  const PanelPages pages = open_panel_pages(app, bridge.lists);
  const ListHashes now{.history_hash = history_hash(app.store.history),
                       .bookmarks_hash = bookmarks_hash(app.store.bookmarks),
                       .downloads_hash = downloads_hash(app.downloads.list),
                       .vault_hash = passwords::vault_view_hash(app, bridge.lists.passwords.query),
                       .bookmark_page_hash = pages.bookmarks ? bookmark_page_hash(app.store.bookmarks, *pages.bookmarks) : 0,
                       .history_page_hash = pages.history ? history_page_hash(app.store.history, *pages.history) : 0,
                       .address_marks_hash = pages.address ? bookmark_page_hash(app.store.bookmarks, *pages.address) : 0,
                       .pushed_once = true};
  const ListHashes& last = bridge.push.hashes;
  const auto changed = [&](std::uint64_t ListHashes::*hash) { return !last.pushed_once || now.*hash != last.*hash; };
  const ListFlags flags{.history = changed(&ListHashes::history_hash),
                        .bookmarks = changed(&ListHashes::bookmarks_hash),
                        .downloads = changed(&ListHashes::downloads_hash),
                        .vault = changed(&ListHashes::vault_hash),
                        .keys = !last.pushed_once,
                        .bookmark_page = pages.bookmarks && changed(&ListHashes::bookmark_page_hash) ? &*pages.bookmarks : nullptr,
                        .history_page = pages.history && changed(&ListHashes::history_page_hash) ? &*pages.history : nullptr,
                        .address_marks = pages.address && changed(&ListHashes::address_marks_hash) ? &*pages.address : nullptr};
  app.ui.last_push = app.now();
  if (!app.chrome) {
    // Nothing takes the push and the hashes stay; the build still sets the
    // context-menu style cell.
    (void)build_ui_state(app, bridge, flags);
    return;
  }
  // The script is written in place into a buffer kept from push to push:
  // a fresh one of this size for every push costs more than writing it.
  constexpr std::string_view kHead = "window.render && window.render(", kTail = ");";
  static thread_local std::string script;
  script.assign(kHead);
  append_ui_state(app, bridge, flags, script);
  script.append(kTail);
  app.ui.last_view_model.assign(script, kHead.size(), script.size() - kHead.size() - kTail.size());
  app.chrome->run_script(script, platform::ScriptWorld::page,
                         [cell = bridge.push.failed_render, document = bridge.push.document](platform::ScriptResult r) {
                           // A render that threw or never ran left the page without these
                           // lists: the next push resends them.
                           if (!r) *cell = document;
                         });
  bridge.push.hashes = now;
  ++app.ui.pushes;
}

void push_state_throttled(App& app, BridgeState& bridge, bool force) {
  if (!force && app.ui.pushes > 0 && app.now() - app.ui.last_push < kThrottle) return;
  sync_chrome_ui(app, bridge);
}

void ui_document_loaded(BridgeState& bridge) {
  ++bridge.push.document;
  bridge.push.hashes = ListHashes{};
}

void ui_page_ready(App& app, BridgeState& bridge) {
  ui_document_loaded(bridge);
  sync_chrome_ui(app, bridge);
}

}  // namespace lumra::app::state
