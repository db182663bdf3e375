#include "app/first_tabs.hpp"

#include <algorithm>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/session/session.hpp"
#include "app/state/ui_push.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/crash.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/ui_document.hpp"
#include "assets/assets.hpp"
#include "base/log.hpp"
#include "base/log_trace.hpp"
#include "base/status_line.hpp"

namespace lumra::app {
namespace {

// The notice after a run that did not end in order, or after one that left
// the offer unanswered: the "recovered" panel offers the kept tabs back.
void report_crash_recovery(App& app, std::size_t restorable, bool crashed) {
  if (crashed) {
    log_warn("прошлый запуск завершился аварийно, вкладок в сохранённой сессии: " + std::to_string(restorable));
  } else {
    log_info("вкладки аварийного запуска ждут ответа: " + std::to_string(restorable));
  }
  app.ui.open_panel = "recovered";
  // After the notices of the load (a damaged file set aside, say).
  base::append_sentence(app.status, crashed ? "Прошлый запуск завершился аварийно. Можно восстановить вкладок: " +
                                                  std::to_string(restorable) + "."
                                            : "Вкладки аварийного запуска ещё можно восстановить: " +
                                                  std::to_string(restorable) + ".");
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

// A start with addresses, once their tabs are open: the saved tabs (as
// loaded, read before those tabs saved the session over them) join them
// asleep, in front of them; nothing else is woken or shown.
void add_saved_tabs_in_front(App& app, std::vector<storage::SessionTab> saved) {
  if (!app.store.settings.restore_session || saved.empty()) return;
  auto& list = app.tabs.list;
  std::vector<std::uint64_t> opened;
  for (const Tab& tab : list) opened.push_back(tab.id);
  const std::optional<std::uint64_t> active_id =
      tabs::has_active(app.tabs) ? std::optional(list[app.tabs.active].id) : std::nullopt;
  tabs::AppTabsHost host(app, app.tabs);
  tabs::Tabs t{app.tabs, host};
  if (session::add_sleeping_tabs(t, std::move(saved)) == 0) return;
  std::stable_partition(list.begin(), list.end(),
                        [&](const Tab& tab) { return std::ranges::find(opened, tab.id) == opened.end(); });
  if (active_id) app.tabs.active = tabs::index_of(app.tabs, *active_id).value_or(0);
  host.save_session();
}

std::expected<void, std::string> make_chrome_view(App& app) {
  auto& host = app.window->views();
  const platform::Size size = app.window->client_size();
  platform::WebViewOptions options;
  options.route = app.web_route;
  options.role = platform::ViewRole::ui;
  options.html = ui_document(assets::get(assets::kUiPage), app.store.settings.ui_style);
  base::startup_trace(app.trace, "app: UI document ready");
  options.html_base_url = kUiDocumentUrl;
  options.bounds = {0, 0, std::max(1.0, size.w), kChromeBarsHeight};
  options.hidden = false;
  options.background = {0, 0, 0, 0};
  options.devtools = app.browser_args.debug_port.has_value();
  platform::WebViewEvents events;
  EventProxy proxy = app.proxy;
  // forward_chrome_ipc: every message of the UI page becomes ChromeIpc.
  events.on_page_message = [proxy](const platform::PageMessage& m) { (void)send_app_event(proxy, ChromeIpc{m.text}); };
  // A new UI document (or a lost one) holds none of the lists pushed before;
  // the App outlives this view, which it destroys first.
  App* owner = &app;
  events.on_load = [owner](platform::LoadStage stage, const std::string&) {
    if (stage == platform::LoadStage::started) state::ui_document_loaded(owner->bridge);
  };
  events.on_process_failed = [proxy](platform::ProcessFailure failure, const std::string&) {
    (void)send_app_event(proxy, WebviewCrashed{.kind = tabs::process_failure_kind(failure), .ui = true, .url = {}});
  };
  auto view = host.create_view(options, std::move(events));
  if (!view) return std::unexpected(view.error().text);
  app.chrome = std::move(*view);
  base::startup_trace(app.trace, "app: chrome WebView built");
  return {};
}

}  // namespace

std::vector<storage::SessionTab> crash_recovery_tabs(bool previous_unfinished, const storage::Store& store) {
  if (!previous_unfinished || !store.settings.restore_session) return {};
  return store.session;
}

void open_first_tabs(App& app, const std::vector<std::string>& addresses, std::vector<storage::SessionTab> crash_tabs,
                     std::uint64_t crash_active) {
  // Kept in their own file before the first tab opens, so this run's saves
  // never write over them; the workspace they were open in keeps them too.
  const bool crashed = !crash_tabs.empty();
  const std::size_t offered = session::keep_rescue(app, crash_tabs, crash_active, app.store.workspace_active);
  if (!addresses.empty() && app.net.vpn.private_tor) {
    // Opened once the Tor route is ready, never before it.
    app.net.pending_navigation = addresses.back();
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  } else {
    if (!addresses.empty()) {
      // The saved tabs are the user's: the addresses join them. Read first,
      // since each tab opened below saves the session over them.
      std::vector<storage::SessionTab> saved = crashed ? std::vector<storage::SessionTab>{} : app.store.session;
      for (const auto& url : addresses) (void)tabs::new_tab_full(app, url, false, false, false, false);
      tabs::activate_tab(app, app.tabs.list.size() - 1);
      add_saved_tabs_in_front(app, std::move(saved));
    } else if (crashed || !session::restore_session_at_start(app)) {
      (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
    }
  }
  if (offered > 0) report_crash_recovery(app, offered, crashed);
  base::startup_trace(app.trace, "run: first tab selected");
}

std::expected<void, std::string> build_chrome_view(App& app) {
  if (auto built = make_chrome_view(app); !built) return built;
  // The first tabs were laid out and pushed with no UI view to reach.
  tabs::forget_ui_view_layout(app.tabs.layout);
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
  return {};
}

}  // namespace lumra::app
