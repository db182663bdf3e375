/*
 * Runs the browser's periodic chores, one housekeeping_pass at a time: it clears loading marks,
 * expires password secrets, puts idle tabs to sleep and saves a changed session. The pass reads
 * the time once and hands it to the timed steps, which compare it with stamps kept in App, so each
 * job keeps its own period however often passes come. The minimise step spans passes: it probes
 * tabs in one and freezes or discards them in a later one.
 */
#include "app/housekeeping.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/import_jobs.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/passwords/copied_password.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/profiles/binding/app_profiles_host.hpp"
#include "app/router/page_router.hpp"
#include "app/tabs/binding/process_figures.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/memory_saver.hpp"
#include "app/ui_recovery.hpp"
#include "app/window/window_modes.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
constexpr Ms kSessionCheckPeriod{20000};
// How long a page commit waits before the session is saved with it: the
// commits of one burst (redirects, a few quick clicks) share one write.
constexpr Ms kCommitSaveDelay{1000};

// A stamp in the future never makes a job due.
bool due(base::MonotonicTime now, base::MonotonicTime stamp, base::MonotonicClock::duration period) {
  return now >= stamp && now - stamp >= period;
}

bool panel_is(const App& app, const char* name) { return app.ui.open_panel && *app.ui.open_panel == name; }

// A mark falls 800 ms after activation at the earliest, and only once its page has stopped
// loading. A right pane has its own mark but shares the tab's activation time. Changes are
// gathered, so several tabs settling together cost one relayout and one push.
void settle_marks(App& app, base::MonotonicTime now) {
  // Every tab, not only the active one: a tab left before its mark cleared
  // would otherwise count as loading for good and never be put to sleep.
  bool changed = false;
  for (Tab& tab : app.tabs.list) {
    if (!due(now, tab.activated_at, 800ms)) continue;
    if (tab.settling && !tab.loading) {
      tab.settling = false;
      changed = true;
    }
    if (tab.right_pane && tab.right_pane->settling && !tab.right_pane->loading) {
      tab.right_pane->settling = false;
      changed = true;
    }
  }
  if (changed) {
    tabs::relayout(app);
    chrome::sync_chrome_ui(app);
  }
}

// State is cleared before the push, so an open panel redraws without the secret; when the panel
// concerned is closed, nothing is pushed.
void vault_limits(App& app, base::MonotonicTime now) {
  auto& pw = app.passwords;
  passwords::expire_copied_password(app, now);
  if (pw.revealed_password && due(now, pw.revealed_password->shown, 30s)) {
    pw.revealed_password.reset();
    if (panel_is(app, "passwords")) chrome::sync_chrome_ui(app);
  }
  if (pw.save_prompt) {
    // The offer knows its tab only by id. Once no tab has that id, the offer and the password in
    // it go without waiting for the 180 s.
    const bool tab_alive = std::any_of(app.tabs.list.begin(), app.tabs.list.end(),
                                       [&](const Tab& t) { return t.id == pw.save_prompt->view_id; });
    if (!tab_alive || due(now, pw.save_prompt->created, 180s)) {
      pw.save_prompt.reset();
      if (panel_is(app, "pwsave")) chrome::sync_chrome_ui(app);  // the offer's panel says it is gone
    }
  }
  // Zero minutes turns the idle lock off, and a vault without a master password is exempt from it.
  // The revealed password must go with the vault, or it would stay on show for the rest of its 30
  // s.
  const std::uint32_t minutes = app.store.settings.password_autolock_min;
  if (minutes != 0 && pw.vault && pw.vault->has_master &&
      due(now, pw.activity_at, std::chrono::minutes(minutes))) {
    pw.vault.reset();
    pw.revealed_password.reset();
    app.status = "Хранилище паролей заблокировано после " + std::to_string(minutes) + " мин бездействия.";
    if (panel_is(app, "passwords")) chrome::sync_chrome_ui(app);
  }
  if (due(now, app.house.lock_checked, 2s)) {
    // Stamped whatever the answer, so the session lock is asked about at most once in 2 s. Unlike
    // the idle lock, this one also closes a vault without a master password.
    app.house.lock_checked = now;
    if (pw.vault && session_locked(app)) {
      pw.vault.reset();
      pw.revealed_password.reset();
      pw.manual_lock = false;
      app.status = "Хранилище паролей заблокировано вместе с сеансом пользователя.";
      if (panel_is(app, "pwmenu") || panel_is(app, "passwords")) chrome::sync_chrome_ui(app);
    }
  }
}

void unload_measurement(App& app, base::MonotonicTime now) {
  auto& h = app.house;
  if (!h.unload_at || !due(now, *h.unload_at, 2200ms)) return;
  tabs::sample_process_metrics(app);
  auto& stats = app.tabs.memory_stats;
  // With 1200 MB before and 950.4 MB now, 249.6 is kept and shown as 250. If the browser grew
  // meanwhile, the gain is 0, not negative.
  stats.freed_mb = std::max(0.0, h.unload_before_mb - stats.browser_mb);
  app.status = "Освобождено примерно " + std::to_string(std::llround(stats.freed_mb)) +
               " МБ. Сейчас браузер занимает " + std::to_string(std::llround(stats.browser_mb)) + " МБ.";
  // Clearing the stamp makes this a single report per unload.
  h.unload_at.reset();
  chrome::sync_chrome_ui(app);
}

bool energy_low(const App& app) {
  const auto& st = app.store.settings;
  // Strictly below the threshold: with 20 set, 20 percent is not low and 19 is.
  return st.energy_saver && app.tabs.on_ac == 0 && app.tabs.battery_percent < st.energy_threshold_pct;
}

double idle_minutes(const App& /*app*/, const Tab& tab, base::MonotonicTime now) {
  // A tab activated after `now` was taken counts as not idle at all.
  if (now < tab.activated_at) return 0;
  return std::chrono::duration<double, std::ratio<60>>(now - tab.activated_at).count();
}

bool probed_recently(const Tab& tab, base::MonotonicTime now) {
  return tab.probed_at && now >= *tab.probed_at && now - *tab.probed_at < 120s;
}

std::size_t live_views(const App& app) {
  return static_cast<std::size_t>(std::count_if(app.tabs.list.begin(), app.tabs.list.end(),
                                                [](const Tab& t) { return t.webview != nullptr; }));
}

// Step 7: put tabs to sleep under memory pressure or above the tab limit.
bool pressure_step(App& app, base::MonotonicTime now) {
  const auto& st = app.store.settings;
  const auto& stats = app.tabs.memory_stats;
  // A RAM limit of 0 means no limit, and a free_pct of 0 is not taken as pressure here.
  const bool pressure = (st.ram_limit_mb != 0 && stats.browser_mb > st.ram_limit_mb) ||
                        (stats.free_pct > 0 && st.memory_pressure_pct > stats.free_pct);
  const std::size_t live = live_views(app);
  // The tab limit matters only without pressure, because it also sets where the loop below stops.
  const bool over_limit = !pressure && st.max_active_tabs != 0 && live > st.max_active_tabs;
  if (!pressure && !over_limit) return false;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i)
    if (tabs::is_discardable(app, i)) order.push_back(i);
  tabs::sort_tabs_by_unload_score(app.tabs.list, order, now);
  std::size_t done = 0, remaining = live;
  bool any = false;
  for (std::size_t i : order) {
    // At most six tabs go per call. With 12 live and a limit of 8, four are discarded; with 20
    // live, six go now and the rest wait for later calls. Under pressure only the cap of six ends
    // the loop early.
    if (done >= 6 || (over_limit && remaining <= st.max_active_tabs)) break;
    // A refused discard counts neither towards the six nor towards `remaining`, so the next
    // candidate is tried instead.
    if (tabs::discard_tab(app, i)) {
      ++done;
      --remaining;
      any = true;
    }
  }
  return any;
}

void memory_saver(App& app, base::MonotonicTime now) {
  const auto& st = app.store.settings;
  if (!st.memory_saver || st.memory_saver_mode == "off") return;
  const bool low = energy_low(app);
  // Seconds between runs: on a low battery the saver itself works less often.
  const std::uint32_t period = low && st.energy_saver ? 10 : 4;
  if (now < app.house.memory_saver_ran ||
      std::chrono::duration_cast<std::chrono::seconds>(now - app.house.memory_saver_ran).count() < period)
    return;
  app.house.memory_saver_ran = now;
  // Both samples come first, since the limits below and pressure_step decide on these figures.
  tabs::sample_system_status(app);
  tabs::sample_process_metrics(app);
  auto& stats = app.tabs.memory_stats;
  const SaverMinutes m = saver_minutes({st.memory_saver_mode, st.freeze_minutes, st.discard_minutes, stats.free_pct,
                                        app.tabs.list.size(), low});
  stats.freeze_minutes = m.freeze;
  stats.discard_minutes = m.discard;
  stats.auto_level = m.level;
  // Probing starts at the shorter of the two limits, and never below one minute, even when both
  // are 0.
  const double threshold = std::max<std::uint32_t>(1, std::min(m.freeze, m.discard));
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    Tab& t = app.tabs.list[i];
    if (!t.webview || t.frozen || t.freeze_pending) continue;
    if (t.probed_at && now >= *t.probed_at && now - *t.probed_at < 10s) continue;
    // The extra 5 s make the probe come early: with a freeze limit of 5 minutes, a tab is probed
    // from 295 s of idleness. The active tab is probed however short its idle time.
    const double idle_secs = idle_minutes(app, t, now) * 60 + 5;
    if (i == app.tabs.active || idle_secs >= threshold * 60) tabs::probe_tab_state(app, i);
  }
  bool frozen = false, discarded = false;
  // Zero switches the step off. Discarding comes before freezing, so a tab past both limits is
  // first tried for the stronger measure.
  if (m.discard != 0) {
    for (std::size_t i = 0; i < app.tabs.list.size(); ++i)
      if (tabs::is_discardable(app, i) && idle_minutes(app, app.tabs.list[i], now) >= m.discard)
        discarded |= tabs::discard_tab(app, i);
  }
  if (m.freeze != 0) {
    for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
      const Tab& t = app.tabs.list[i];
      // Freezing needs a probe less than 120 s old, so a tab never probed, or probed too long ago,
      // stays awake until a new probe.
      if (!t.webview || t.frozen || t.freeze_pending || !probed_recently(t, now)) continue;
      if (!tabs::keep_awake_reason(app, i).empty() || idle_minutes(app, t, now) < m.freeze) continue;
      frozen |= tabs::freeze_tab(app, i);
    }
  }
  discarded |= pressure_step(app, now);
  if (frozen || discarded) chrome::sync_chrome_ui(app);
  if (discarded) session::save_session(app);
}

// A tab with no reason to stay awake qualifies at once. With minimize_keep_media on, any reason
// protects it; with it off, only the four media, download and capture reasons below are overridden
// and all others still hold.
bool minimise_candidate(App& app, std::size_t i) {
  const Tab& t = app.tabs.list[i];
  if (i == app.tabs.active || !t.webview || t.frozen || t.freeze_pending) return false;
  const std::string reason = tabs::keep_awake_reason(app, i);
  if (reason.empty()) return true;
  if (app.store.settings.minimize_keep_media) return false;
  // Compared word for word with what keep_awake_reason returns: rewording a text there without
  // changing it here would make its tabs stay awake.
  return reason == "играет звук" || reason == "играет видео" || reason == "идёт загрузка" ||
         reason == "камера/микрофон/экран";
}

void minimise_action(App& app, base::MonotonicTime now) {
  auto& w = app.win;
  if (!w.minimized || w.minimize_done) return;
  const auto& st = app.store.settings;
  // Nothing is left to do here in this mode, so the job is marked done without touching a tab.
  if (st.minimize_mode == "instant") {
    w.minimize_done = true;
    return;
  }
  // Zero is read as 1 minute, and anything above 120 as 120.
  const std::uint32_t minutes = st.minimize_minutes == 0 ? 1 : std::min<std::uint32_t>(st.minimize_minutes, 120);
  if (!w.minimized_at || !due(now, *w.minimized_at, std::chrono::minutes(minutes))) return;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i)
    if (minimise_candidate(app, i)) candidates.push_back(i);
  if (candidates.empty()) {
    w.minimize_done = true;
    return;
  }
  // The first due pass only probes. The next one builds the candidate list afresh, so a tab whose
  // keep-awake reason has changed by then is judged anew.
  if (!w.minimize_probed) {
    for (std::size_t i : candidates) tabs::probe_tab_state(app, i);
    w.minimize_probed = true;
    return;
  }
  bool any = false;
  for (std::size_t i : candidates) any |= st.minimize_mode == "max" ? tabs::discard_tab(app, i) : tabs::freeze_tab(app, i);
  // Done even if every call failed: the action is tried once, not on every pass.
  w.minimize_done = true;
  if (any) {
    tabs::sample_process_metrics(app);
    chrome::sync_chrome_ui(app);
  }
}

}  // namespace

SaverMinutes saver_minutes(const SaverInputs& in) {
  SaverMinutes m;
  if (in.mode == "max") {
    m = {2, 10, 0};
  } else if (in.mode == "balanced") {
    m = {5, 30, 0};
  } else if (in.mode == "moderate") {
    m = {10, 60, 0};
  } else if (in.mode == "custom") {
    m = {std::max<std::uint32_t>(1, in.freeze_minutes), std::max<std::uint32_t>(1, in.discard_minutes), 0};
  } else if (in.mode == "auto") {
    // The first match wins, so the scarcest memory decides: 12 percent free with 10 tabs is level
    // 2, and so is 40 percent free with 60 tabs.
    std::uint32_t level = in.free_pct < 5 ? 4
                          : in.free_pct < 10 ? 3
                          : (in.free_pct < 15 || in.tabs >= 60) ? 2
                          : (in.free_pct < 25 || in.tabs >= 30) ? 1
                                                                : 0;
    // A low battery raises the level by one and then also halves the minutes below. Level 2
    // becomes 3, giving 2 and 10 minutes, which end as 1 and 5.
    if (in.energy_low) level = std::min<std::uint32_t>(4, level + 1);
    static constexpr std::uint32_t kFreeze[] = {0, 5, 3, 2, 1};
    static constexpr std::uint32_t kDiscard[] = {0, 30, 20, 10, 5};
    m = {kFreeze[level], kDiscard[level], level};
  }
  if (in.energy_low && m.freeze != 0) {
    m.freeze = std::max<std::uint32_t>(1, m.freeze / 2);
    // Keeps the discard limit from falling below the freeze limit: custom 10 and 4 would halve to
    // 5 and 2, and become 5 and 5.
    m.discard = std::max(m.discard / 2, m.freeze);
  }
  return m;
}

bool session_locked(App& app) {
  // Without a figures source the session counts as unlocked, so the vault is not closed on this
  // ground.
  return app.system.figures && app.system.figures->session_lock() == platform::system::SessionLock::locked;
}

// Holds what makes the periodic check save: the active position, then each tab in order with its
// id, flags, group and addresses. Reordering tabs changes it, while loading or freezing alone does
// not.
std::string session_signature(const App& app) {
  std::string s = std::to_string(app.tabs.active) + "|";
  for (const Tab& t : app.tabs.list) {
    s += std::to_string(t.id) + "," + (t.pinned ? "1" : "0") + "," + (t.is_private ? "1" : "0") + "," + t.group +
         "," + t.url + "|" + (t.right_pane ? "1" + t.right_pane->url : std::string("0")) + "\n";
  }
  return s;
}

// Moves the stamp back to 19 s ago, so the 20 s check falls due in 1 s. A second call 300 ms later
// computes a later stamp and changes nothing, so a run of commits cannot keep putting the save
// off.
void session_check_soon(App& app) {
  // As if the last check had been this long ago; an earlier pull stays.
  const base::MonotonicTime soon = app.now() - (kSessionCheckPeriod - kCommitSaveDelay);
  if (soon < app.house.session_checked) app.house.session_checked = soon;
}

void housekeeping_pass(App& app) {
  const base::MonotonicTime now = app.now();
  tabs::drain_retired(app);
  ui_reload_when_due(app);
  show_import_progress(app);
  // The window is polled against the remembered state, ahead of minimise_action, which reads that
  // state.
  if (app.window && app.window->minimized() != app.win.minimized) window::on_window_minimized(app, app.window->minimized());
  settle_marks(app, now);
  router::blocked_counts_catch_up(app, app.bridge);
  tabs::layout_housekeeping(app);
  if ((panel_is(app, "tasks") || panel_is(app, "performance") || panel_is(app, "monitor")) &&
      due(now, app.house.metrics_sampled, 900ms)) {
    app.house.metrics_sampled = now;
    tabs::sample_process_metrics(app);
    chrome::sync_chrome_ui(app);
  }
  if (panel_is(app, "monitor") && app.store.settings.tab_metrics && due(now, app.house.heap_probed, 2500ms)) {
    app.house.heap_probed = now;
    tabs::sample_page_memory(app);
    chrome::sync_chrome_ui(app);
  }
  // While this panel is open every pass pushes, but the status is refreshed only when no operation
  // is busy and the last check is 4 s old.
  if (panel_is(app, "warp")) {
    if (!app.net.vpn.warp_busy && due(now, app.house.warp_checked, 4s)) net::refresh_warp_status(app);
    chrome::sync_chrome_ui(app);
  }
  profiles::refresh_running_marks(app);
  vault_limits(app, now);
  unload_measurement(app, now);
  memory_saver(app, now);
  minimise_action(app, now);
  // Independent of memory_saver, which returns before its own sampling when it is switched off.
  if (due(now, app.house.system_sampled, 30s)) {
    app.house.system_sampled = now;
    tabs::sample_system_status(app);
  }
  if (due(now, app.house.session_checked, kSessionCheckPeriod)) {
    app.house.session_checked = now;
    std::string signature = session_signature(app);
    // An unchanged signature skips the write, so an idle browser does not save the session every
    // 20 s.
    if (signature != app.house.session_signature) {
      app.house.session_signature = std::move(signature);
      session::save_session(app);
    }
  }
}

}  // namespace lumra::app
