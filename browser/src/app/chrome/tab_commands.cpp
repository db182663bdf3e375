/*
 * Carries out the tab, tab order, memory saver, session and omnibox rows. run_tab_command picks a
 * runner by the row's owner, and the runner matches the command name and calls the module that
 * does the work. The handlers share the tab list in the context; messages mostly name a tab by id
 * while several tabs calls take a position, so ids are resolved right before use. Status text and
 * menu changes are made before the push that follows them.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chrome/dispatch.hpp"
#include "app/omnibox/navigate.hpp"
#include "app/session/session.hpp"
#include "app/tab_order/tab_order.hpp"
#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/page_dialogs.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/unload.hpp"
#include "app/tabs/view_controls.hpp"
#include "base/url.hpp"

namespace lumra::app::chrome {
namespace {

tabs::Tabs& tabs_of(ChromeContext& ctx) { return ctx.tabs; }

// Callers change the tabs, the menu and the status text first, since the push comes last here.
void relayout_push(ChromeContext& ctx) {
  tabs::relayout(ctx.tabs);
  ctx.tabs.host.push();
}

void set_status(ChromeContext& ctx, std::string text) { ctx.tabs.host.status_text() = std::move(text); }

std::optional<std::uint64_t> active_id(ChromeContext& ctx) {
  const tabs::Tab* tab = tabs::active_tab(ctx.tabs.state);
  return tab ? std::optional(tab->id) : std::nullopt;
}

// With 3 tabs and the first active, a delta of -1 gives -1 % 3 = -1, and adding 3 selects index 2;
// a delta of 4 is first reduced to 1 and selects index 1. Reducing delta before the addition keeps
// a huge value from overflowing the sum. An empty list must return early, because a remainder by
// zero is undefined.
void cycle_tab(ChromeContext& ctx, std::int64_t delta) {
  const auto n = static_cast<std::int64_t>(ctx.tabs.state.list.size());
  if (n == 0) return;
  // Euclidean remainder: one step back from the first tab is the last.
  std::int64_t index = (static_cast<std::int64_t>(ctx.tabs.state.active) + delta % n) % n;
  if (index < 0) index += n;
  tabs::activate_tab(ctx.tabs, static_cast<std::size_t>(index));
}

// The push happens even when no web view has the focus and nothing was stepped.
void step_focused(ChromeContext& ctx, bool back) {
  if (platform::WebView* view = tabs::focused_webview(ctx.tabs.state)) back ? view->go_back() : view->go_forward();
  ctx.tabs.host.push();
}

// A pinned or private tab does not count as blank whatever its address, so a restore leaves it in
// place.
bool is_blank_tab(const tabs::Tab& tab) {
  return !tab.pinned && !tab.is_private && (tab.url.empty() || tab.url == "about:blank" || tab.url == tabs::kNewTabUrl);
}

void restore_session_command(ChromeContext& ctx) {
  session::Rescue& rescue = ctx.env.rescue();
  std::vector<storage::SessionTab> source;
  std::uint64_t active = 0;
  if (!rescue.tabs.empty()) {
    // The rescued tabs win over the saved session. Taking the list leaves rescue.tabs empty, while
    // the active index is a separate member that can still be read.
    source = std::exchange(rescue.tabs, {});
    active = rescue.active;
  } else {
    // This is a copy, so moving source into the restore below leaves the store's own list whole.
    source = ctx.env.store().session;
    active = ctx.env.store().session_active;
  }
  ctx.tabs.host.open_panel().reset();
  if (source.empty()) {
    ctx.env.answer_rescue();
    set_status(ctx, "Сессия пуста.");
    relayout_push(ctx);
    return;
  }
  auto& list = ctx.tabs.state.list;
  if (list.size() == 1 && is_blank_tab(list.front())) {
    // The web view is handed over before the list is cleared, because clearing destroys the tab
    // that held it.
    if (list.front().webview) tabs::retire_webview(ctx.tabs, std::move(list.front().webview));
    list.clear();
    ctx.tabs.state.active = 0;
  }
  // Entries without an address are skipped, so they are not counted.
  const auto count = std::count_if(source.begin(), source.end(), [](const auto& e) { return !e.url.empty(); });
  // The call takes source by move, so the count for the status text has to be ready before it.
  const bool restored = session::restore_tabs(ctx.tabs, std::move(source), active);
  // A source that is not empty can still restore nothing, for example when each entry lacks an
  // address. The sole blank tab may be gone by then, so a new tab is opened to keep the window
  // from standing empty.
  if (restored) {
    set_status(ctx, "Восстановлено вкладок: " + std::to_string(count) + ".");
  } else {
    (void)tabs::new_tab_full(ctx.tabs, std::nullopt, true, false, false, false);
    set_status(ctx, "Не удалось восстановить сессию: снимок пуст.");
  }
  // Answered: the open tabs, restored ones with them, are the session now.
  ctx.env.answer_rescue();
  ctx.tabs.host.save_session();
  relayout_push(ctx);
}

// An id that no longer matches a tab sets no status, but the menu still closes and the state is
// pushed.
void discard_one(ChromeContext& ctx, std::uint64_t id) {
  if (auto index = tabs::index_of(ctx.tabs.state, id)) {
    if (tabs::discard_tab(ctx.tabs, *index)) {
      set_status(ctx, "Вкладка выгружена для экономии памяти.");
      ctx.tabs.host.save_session();
    } else {
      set_status(ctx, "Нельзя выгрузить: " + tabs::keep_awake_reason(ctx.tabs, *index) + ".");
    }
  }
  ctx.tabs.state.layout.tab_menu.reset();
  relayout_push(ctx);
}

// Unloads every discardable tab but the one with `keep`; returns the count.
std::size_t discard_many(ChromeContext& ctx, std::optional<std::uint64_t> keep) {
  const std::size_t n = ctx.tabs.state.list.size();
  std::size_t count = 0;
  // Both bounds are checked: the starting size limits the passes, and the current size keeps the
  // index in range if a discard shortens the list.
  for (std::size_t i = 0; i < n && i < ctx.tabs.state.list.size(); ++i) {
    if (keep && ctx.tabs.state.list[i].id == *keep) continue;
    // Only tabs that discard_tab reports as unloaded are counted, not each one that qualified.
    if (tabs::is_discardable(ctx.tabs, i) && tabs::discard_tab(ctx.tabs, i)) ++count;
  }
  // One save after the loop covers all the unloaded tabs, and none is made when the count is zero;
  // the status is set either way.
  if (count > 0) ctx.tabs.host.save_session();
  set_status(ctx, "Выгружено вкладок: " + std::to_string(count) + ".");
  return count;
}

// When the tab is missing or its address yields no host, the exceptions and the status stay
// untouched, but the menu still closes.
void ms_exception_tab(ChromeContext& ctx, std::uint64_t id) {
  const tabs::Tab* tab = tabs::find_tab(ctx.tabs.state, id);
  std::optional<std::string> host;
  if (tab) host = base::host_from_input(base::host_of_url(tab->url).value_or(""));
  if (host) {
    auto& list = ctx.env.store().settings.ms_exceptions;
    if (std::find(list.begin(), list.end(), *host) == list.end()) {
      list.push_back(*host);
      // Sorting brings equal entries together, which unique relies on; duplicates that were
      // already in the list go too.
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    ctx.env.save_store();
    set_status(ctx, *host + " всегда активен: вкладка не будет выгружаться.");
  }
  ctx.tabs.state.layout.tab_menu.reset();
  relayout_push(ctx);
}

// Ends the tab's renderer through its web view (the engine knows which
// process is the page's; a bare process id could have been reused), or
// reloads the tab when it has no live renderer.
void kill_tab_process(ChromeContext& ctx, std::uint64_t id) {
  tabs::Tab* tab = tabs::find_tab(ctx.tabs.state, id);
  // The pid is read before the renderer ends, both as the sign of a live process and for the
  // status text. A missing tab and an unloaded one both leave it empty, and the branches below
  // tell them apart.
  const std::optional<int> pid = tab && tab->webview ? tab->webview->process_id() : std::nullopt;
  if (pid && *pid > 0) {
    tab->webview->terminate_process();
    set_status(ctx, "Процесс вкладки (pid " + std::to_string(*pid) + ") завершён.");
  } else if (!tab) {
    set_status(ctx, "Вкладка не найдена.");
  } else if (!tab->webview) {
    set_status(ctx, "Вкладка уже выгружена — откроется при выборе.");
  } else {
    tab->webview->reload();
    set_status(ctx, "Вкладка перезагружена.");
  }
  ctx.tabs.host.push();
}

void run_tab_order_command(ChromeContext& ctx, const ChromeCommand& c) {
  const std::string& n = c.name;
  const std::string name = c.text("name").value_or("");
  // Ids and the index are dereferenced without a check in this chain, so the parsed row must carry
  // them. A missing name or old label is passed on as empty text.
  if (n == "moveTab") tab_order::move_tab(tabs_of(ctx), *c.count("id"), *c.count("index"));
  else if (n == "pinTab") tab_order::toggle_pin_tab(tabs_of(ctx), *c.count("id"));
  else if (n == "tabGroup") tab_order::set_tab_group(tabs_of(ctx), *c.count("id"), name);
  else if (n == "groupRename") tab_order::rename_group(tabs_of(ctx), c.text("old").value_or(""), name);
  else if (n == "groupClear") tab_order::clear_group_labels(tabs_of(ctx), name);
  else if (n == "groupClose") tab_order::close_group(tabs_of(ctx), name);
  else if (n == "groupCollapse") tab_order::toggle_group_collapse(tabs_of(ctx), name);
  else if (n == "groupFocus") tab_order::focus_group(tabs_of(ctx), name);
  else if (n == "groupNewTab") tabs::new_tab_in_group(tabs_of(ctx), name);
  else if (n == "groupUngroup") tab_order::ungroup_tabs(tabs_of(ctx), name);
}

void run_memory_saver_command(ChromeContext& ctx, const ChromeCommand& c) {
  const std::string& n = c.name;
  // A missing id becomes 0 and is then looked up like any other id.
  const std::uint64_t id = c.count("id").value_or(0);
  if (n == "discardTab") {
    discard_one(ctx, id);
  } else if (n == "discardOthers") {
    (void)discard_many(ctx, id);
    ctx.tabs.state.layout.tab_menu.reset();
    relayout_push(ctx);
  } else if (n == "msDiscardAll") {
    (void)discard_many(ctx, std::nullopt);
    // With no id to keep, only is_discardable and discard_tab decide which tabs stay loaded.
    ctx.tabs.host.push();
  } else if (n == "discardIdle") {
    tabs::unload_inactive_tabs(ctx.tabs);
  } else if (n == "msExceptionTab") {
    ms_exception_tab(ctx, id);
  } else if (n == "msApplyRec") {
    // apply_setting takes the value as JSON text, so the string carries its own quotes.
    ctx.env.apply_setting("memorySaverMode", "\"balanced\"");
    set_status(ctx, "Рекомендуемый режим применён.");
    ctx.tabs.host.push();
  } else if (n == "killTabProcess") {
    kill_tab_process(ctx, id);
  }
}

// A tab asked for from another tab's menu stands right of that tab (past
// the pinned ones, where unpinned tabs begin).
void place_right_of(tabs::Tabs& t, std::uint64_t id, std::uint64_t neighbour) {
  const auto at = tabs::index_of(t.state, neighbour);
  if (!at || !tabs::find_tab(t.state, id)) return;
  // With the neighbour at index 4 and unpinned tabs beginning at 2, the target is max(5, 2) = 5.
  // With a pinned neighbour at 0 it is max(1, 2) = 2, which keeps the tab out of the pinned run.
  tab_order::move_tab(t, id, std::max(*at + 1, tabs::insertion_position(t.state, true)));
}

void run_plain_tab_command(ChromeContext& ctx, const ChromeCommand& c) {
  const std::string& n = c.name;
  tabs::Tabs& t = tabs_of(ctx);
  if (n == "newTab") {
    // A new tab is private when the active one is. The pointer is used only while the call's
    // arguments are built, as opening a tab may move the list's storage.
    const tabs::Tab* active = tabs::active_tab(t.state);
    // The id is read before the tab is opened, because the counter moves on with the opening. If
    // no tab has this id afterwards, place_right_of does nothing.
    const std::uint64_t id = t.state.next_tab_id;
    (void)tabs::new_tab_full(t, c.text("url"), true, false, false, active && active->is_private);
    if (const auto after = c.count("after")) place_right_of(t, id, *after);
  } else if (n == "newIncognito") {
    (void)tabs::new_tab_full(t, std::nullopt, true, false, false, true);
  } else if (n == "closeTab") {
    // The fallback order is the given id, the active tab, then 0 when the list has no active tab.
    tabs::close_tab(t, c.count("id").value_or(active_id(ctx).value_or(0)));
  } else if (n == "selectTab") {
    if (auto index = tabs::index_of(t.state, *c.count("id"))) tabs::activate_tab(t, *index);
  } else if (n == "cycleTab") {
    cycle_tab(ctx, *c.signed_int("delta"));
  } else if (n == "dupTab") {
    tabs::duplicate_tab(t, *c.count("id"));
  } else if (n == "muteTab") {
    tabs::toggle_tab_mute(t, *c.count("id"));
  } else if (n == "reloadTab") {
    tabs::reload_tab_at(t, *c.count("id"));
  } else if (n == "reload") {
    tabs::reload_active(t);
    t.host.push();
  } else if (n == "back" || n == "forward") {
    step_focused(ctx, n == "back");
  } else if (n == "closeOtherTabs") {
    tabs::close_other_tabs(t, *c.count("id"));
  } else if (n == "closeTabsRight") {
    tabs::close_tabs_right(t, *c.count("id"));
  } else if (n == "pageDialog") {
    // Each answer field is dereferenced, so the row must supply all three, even when a text is
    // empty.
    platform::PageDialogAnswer answer{*c.flag("ok"), *c.text("text"), *c.text("password")};
    tabs::answer_page_dialog(t, *c.count("tab"), *c.count("serial"), answer);
  } else if (n == "reopenTab") {
    const auto idx = c.count("idx");
    // Without idx the choice of the closed tab is left to reopen_closed_tab.
    tabs::reopen_closed_tab(t, idx ? std::optional(static_cast<std::size_t>(*idx)) : std::nullopt);
  }
}

}  // namespace

// Split and window rows fall to the default and do nothing here; dispatch sends them elsewhere
// before this call. A session row runs the restore whatever its name.
void run_tab_command(ChromeContext& ctx, const ChromeCommand& c) {
  switch (c.owner) {
    case Owner::tabs: run_plain_tab_command(ctx, c); return;
    case Owner::tab_order: run_tab_order_command(ctx, c); return;
    case Owner::memory_saver: run_memory_saver_command(ctx, c); return;
    case Owner::session: restore_session_command(ctx); return;
    case Owner::omnibox: {
      // "home" hands over a copy: navigating may change the settings.
      const std::string text = c.name == "home" ? std::string(ctx.tabs.host.settings().homepage)
                                                : c.text("text").value_or("");
      omnibox::navigate_address(ctx.tabs, ctx.env, text);
      return;
    }
    default: return;
  }
}

}  // namespace lumra::app::chrome
