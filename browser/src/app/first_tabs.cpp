#include "app/first_tabs.hpp"

#include "app/chrome/binding/ui_bridge.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/log.hpp"
#include "base/log_trace.hpp"
#include "base/status_line.hpp"

namespace lumra::app {
namespace {

// The notice after a run that did not end in order: the "recovered" panel
// offers the saved tabs back.
void report_crash_recovery(App& app, std::size_t restorable) {
  log_warn("прошлый запуск завершился аварийно, вкладок в сохранённой сессии: " + std::to_string(restorable));
  app.ui.open_panel = "recovered";
  // After the notices of the load (a damaged file set aside, say).
  base::append_sentence(app.status, restorable > 0 ? "Прошлый запуск завершился аварийно. Можно восстановить вкладок: " +
                                                         std::to_string(restorable) + "."
                                                   : "Прошлый запуск завершился аварийно. Вкладок для восстановления не было.");
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

}  // namespace

std::vector<storage::SessionTab> crash_recovery_tabs(bool previous_unfinished, const storage::Store& store) {
  if (!previous_unfinished || !store.settings.restore_session) return {};
  return store.session;
}

void open_first_tabs(App& app, const std::vector<std::string>& addresses, std::vector<storage::SessionTab> crash_tabs,
                     std::uint64_t crash_active) {
  // Held before the first tab opens: its save must not write the
  // recovery start's new-tab page over the kept session.
  const std::size_t crashed = crash_tabs.size();
  if (crashed > 0) app.rescue = session::Rescue{std::move(crash_tabs), crash_active, crashed, true};
  if (!addresses.empty() && app.net.vpn.private_tor) {
    // Opened once the Tor route is ready, never before it.
    app.net.pending_navigation = addresses.back();
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  } else if (!addresses.empty()) {
    for (const auto& url : addresses) (void)tabs::new_tab_full(app, url, false, false, false, false);
    if (!app.tabs.list.empty()) tabs::activate_tab(app, app.tabs.list.size() - 1);
  } else if (crashed > 0) {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  } else if (!session::restore_session_at_start(app)) {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  }
  if (crashed > 0) report_crash_recovery(app, crashed);
  base::startup_trace(app.trace, "run: first tab selected");
}

}  // namespace lumra::app
