/*
 * Brings the UI page back after its process failed. `ui_process_failed` either reloads at once or
 * stores a due time in `app.ui.reload_at`, which `ui_reload_when_due` checks on later passes.
 */
#include "app/ui_recovery.hpp"

#include <chrono>
#include <string>

#include "app/state/ui_push.hpp"
#include "app/tabs/crash.hpp"
#include "app/ui_document.hpp"
#include "assets/assets.hpp"
#include "base/log.hpp"

namespace lumra::app {
namespace {

void reload_document(App& app) {
  // Cleared first, so one due time causes only one load.
  app.ui.reload_at.reset();
  if (!app.chrome) return;
  log_info("UI-страница загружается заново");
  app.chrome->load_html(ui_document(assets::get(assets::kUiPage), app.store.settings.ui_style), kUiDocumentUrl);
}

}  // namespace

void ui_process_failed(App& app, std::uint32_t kind) {
  const base::MonotonicTime now = app.now();
  // Nothing the page held survives: the lists go again with the first push
  // after its "ready", and until then the page is not ready.
  state::ui_document_loaded(app.bridge);
  app.ui.ready = false;
  // Every failure becomes the new `last_crash`, including one whose reload is delayed.
  const std::optional<base::MonotonicTime> previous = std::exchange(app.ui.last_crash, now);
  const bool again = previous && now - *previous < tabs::kCrashRepeatWindow;
  if (!again) {
    log_error("UI page process failed: kind=" + std::to_string(kind) + "; reloading the UI page");
    reload_document(app);
    return;
  }
  // Counted from the previous failure, not from this one: with a 60 s window, failures at 100 s
  // and 130 s give a reload at 160 s, a wait of 30 s.
  app.ui.reload_at = *previous + tabs::kCrashRepeatWindow;
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(*app.ui.reload_at - now).count();
  log_error("UI page process failed again within a minute: kind=" + std::to_string(kind) + "; reloading in " +
            std::to_string(wait) + " s");
}

void ui_reload_when_due(App& app) {
  if (app.ui.reload_at && app.now() >= *app.ui.reload_at) reload_document(app);
}

}  // namespace lumra::app
