#include "app/passwords/page_bridge.hpp"
#include "app/hub.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/housekeeping.hpp"
#include "app/context_menu/context_menu.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/page_tools/capture.hpp"
#include "app/profile/profile_store.hpp"
#include "app/protection/site_protection.hpp"
#include "app/router/page_router.hpp"
#include "app/search_page/search_page.hpp"
#include "app/tabs/binding/process_figures.hpp"
#include "app/tabs/crash.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/ui_recovery.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "base/url.hpp"

namespace lumra::app {
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

void push(App& app) { chrome::sync_chrome_ui(app); }

// The warning page keeps showing the diverted address, not its own.
bool real_url(const std::string& url) {
  return !url.empty() && url != "about:blank" && !url.starts_with(protection::kWarningPageBase);
}

// Appends a visited address to a back/forward list, keeping kNavLimit.
void nav_append(std::vector<std::string>& entries, std::uint64_t& pos, const std::string& url) {
  entries.push_back(url);
  while (entries.size() > kNavLimit) entries.erase(entries.begin());
  pos = entries.size() - 1;
}

void nav_visit(std::vector<std::string>& entries, std::uint64_t& pos, const std::string& url) {
  auto last = std::find(entries.rbegin(), entries.rend(), url);
  if (last != entries.rend()) {
    pos = static_cast<std::uint64_t>(std::distance(last, entries.rend())) - 1;
    return;
  }
  if (pos < entries.size() && entries[pos] == url) return;
  if (!entries.empty() && pos + 1 < entries.size()) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pos) + 1, entries.end());
  }
  nav_append(entries, pos, url);
}

std::optional<std::size_t> tab_index(const App& app, std::uint64_t view) {
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i)
    if (app.tabs.list[i].id == view) return i;
  return std::nullopt;
}

void pane_load(App& app, const PageLoad& e) {
  Tab* tab = find_tab(app, e.view);
  if (tab && tab->right_pane) {
    RightPane& pane = *tab->right_pane;
    if (real_url(e.url)) pane.url = e.url;
    pane.loading = !e.finished;
    if (e.finished) {
      pane.settling = false;
      if (e.url.starts_with("http") && (pane.nav_history.empty() || pane.nav_history.back() != e.url)) {
        nav_append(pane.nav_history, pane.nav_pos, e.url);
      }
    }
  }
  tabs::relayout(app);
  push(app);
}

// Whatever page the view leaves, its tab names the page it shows now.
void follow_address(Tab& tab, const std::string& url) {
  tab.url = url;
  if (url.starts_with("http")) tab.search_query.reset();
  // Back to a results page: the tab is a results tab again (reload runs
  // its search, the session leaves it out).
  if (!tab.search_query) tab.search_query = search_page::query_of_address(url);
  if (url.starts_with("lumra://")) {
    tab.internal = true;
  } else if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("file://")) {
    tab.internal = false;
  }
}

// A move within one document never leaves its origin. An address of
// another origin is the view going back to what it showed before a load
// that was refused or replaced (the warning page names the refused
// address), never a step the tab should follow.
bool same_document_move(const std::string& from, const std::string& to) {
  if (from.starts_with("file://") || to.starts_with("file://"))
    return from.starts_with("file://") && to.starts_with("file://");
  const auto a = base::url_origin(from);
  return a && a == base::url_origin(to);
}

// A move within the document: the bar, the star, Back and Forward and the
// saved session follow it as they follow a load.
void url_changed(App& app, const UrlChanged& e) {
  Tab* tab = find_tab(app, e.view);
  // The warning page stands under the refused address, whatever the view
  // went back to when its load was refused.
  const auto& warning = app.protection.unsafe_page_view;
  const bool shows_warning = warning && warning->view_id == e.view && warning->pane == e.pane;
  if (tab && !shows_warning && real_url(e.url)) {
    if (e.pane && tab->right_pane && tab->right_pane->url != e.url &&
        same_document_move(tab->right_pane->url, e.url)) {
      RightPane& pane = *tab->right_pane;
      pane.url = e.url;
      if (e.url.starts_with("http")) nav_visit(pane.nav_history, pane.nav_pos, e.url);
    } else if (!e.pane && tab->url != e.url && same_document_move(tab->url, e.url)) {
      follow_address(*tab, e.url);
      if (e.url.starts_with("http")) nav_visit(tab->nav_history, tab->nav_pos, e.url);
    }
  }
  push(app);
}

void tab_load(App& app, const PageLoad& e) {
  // Until the first page has loaded, each start of a load: the request of
  // the first page leaves here.
  if (!e.finished && !app.first_load_traced)
    base::startup_trace(app.trace, "content: load started tab " + std::to_string(e.view) + " " + e.url);
  if (e.finished && !app.first_load_traced) {
    app.first_load_traced = true;
    base::startup_trace(app.trace, "content: first load finished tab " + std::to_string(e.view) + " " + e.url);
  }
  std::optional<storage::HistoryEntry> candidate;
  bool candidate_private = false;
  // A load that ends under another address while the tab shows an install
  // page is the page the tab left (the engine ends the refused load of the
  // script's address after the install page took the tab): it must not
  // name the tab again. A load the user starts from there begins anew.
  if (Tab* tab = find_tab(app, e.view); tab && e.finished && scripts::shows_install_page(*tab) && e.url != tab->url) {
    return push(app);
  }
  if (Tab* tab = find_tab(app, e.view)) {
    if (real_url(e.url)) follow_address(*tab, e.url);
    tab->loading = !e.finished;
    // A page typed just before a kill must come back: its commit brings the
    // session check forward to a second from now, once per burst.
    if (!e.finished && !tab->is_private) session_check_soon(app);
    if (e.finished) {
      candidate = storage::HistoryEntry{tab->url, tab->title, 0};
      candidate_private = tab->is_private;
    } else {
      tab->probed_at.reset();
    }
  }
  if (!e.finished) {
    auto& prompt = app.passwords.save_prompt;
    if (prompt) {
      const auto origin = base::url_origin(e.url);
      const bool keep = prompt->view_id == e.view && origin && base::equals_ignore_ascii_case(*origin, prompt->origin);
      if (!keep) prompt.reset();
    }
    push(app);
    return;
  }
  protection::push_site_protection(app, e.view);
  passwords::offer_password_save(app, e.view);
  if (auto index = tab_index(app, e.view)) tabs::probe_tab_state(app, *index);
  if (candidate) {
    if (!candidate_private) {
      if (auto shown = profile_store::record_history_visit(app.store, e.url, candidate->title)) app.status = *shown;
    }
    if (Tab* tab = find_tab(app, e.view)) {
      if (e.url.starts_with("http")) nav_visit(tab->nav_history, tab->nav_pos, e.url);
      if (tab->pending_scroll) {
        const auto [x, y] = *tab->pending_scroll;
        tab->pending_scroll.reset();
        if ((x > 0 || y > 0) && tab->webview) {
          const std::string sx = json::format_f64(x), sy = json::format_f64(y);
          tab->webview->run_script("requestAnimationFrame(function(){window.scrollTo(" + sx + "," + sy +
                                    ");requestAnimationFrame(function(){window.scrollTo(" + sx + "," + sy + ");});});",
                                platform::ScriptWorld::page);
        }
      }
    }
  }
  push(app);
}

void title_changed(App& app, const TitleChanged& e) {
  Tab* tab = find_tab(app, e.view);
  if (e.pane) {
    if (tab && tab->right_pane) tab->right_pane->title = e.title;
    push(app);
    return;
  }
  // The engine empties the title of a page whose process ended; the tab
  // keeps saying why it shows nothing until it loads again.
  if (tab && e.title.empty() && !tab->loading && tab->title == tabs::kPageUnavailableTitle) return push(app);
  // An install page is named by the core (the script's name once it has
  // come); a title its document reports, late for the page before it under
  // load, must not take that back.
  if (tab && scripts::shows_install_page(*tab)) return push(app);
  if (tab) {
    tab->title = e.title;
    if (auto shown = profile_store::rename_last_history_entry(app.store, tab->url, e.title, tab->is_private)) {
      app.status = *shown;
    }
  }
  push(app);
}

void search_results(App& app, const SearchResults& e) {
  Tab* tab = find_tab(app, e.view);
  if (!tab) return push(app);
  if (tab->search_query != e.query) return;
  tab->internal = true;
  // The page stays under the search's own address (reload runs the search again).
  if (tab->webview) tab->webview->load_html(e.html, search_page::results_address(e.query));
  tab->loading = false;
  push(app);
}

void unsafe_site(App& app, const UnsafeSite& e) {
  protection::show_warning_page(app, e);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  push(app);
}

void blocked_page(App& app, const BlockedPage& e) {
  protection::show_blocked_page(app, e);
  tabs::relayout(app);
  push(app);
}

void navigate_view(App& app, const NavigateView& e) {
  Tab* tab = find_tab(app, e.view);
  if (!tab) return;
  platform::WebView* view = nullptr;
  if (e.pane) {
    if (!tab->right_pane) return;
    tab->right_pane->url = e.url;
    tab->right_pane->loading = true;
    view = tab->right_pane->webview.get();
  } else {
    tab->url = e.url;
    tab->search_query.reset();
    tab->loading = true;
    tab->internal = false;
    view = tab->webview.get();
  }
  if (!view) return;
  view->navigate(e.url);
  tabs::relayout(app);
  push(app);
}

void webview_crashed(App& app, const WebviewCrashed& e) {
  if (e.ui) return ui_process_failed(app, e.kind);
  log_error("page process failed: id=" + std::to_string(e.view) + " pane=" + (e.pane ? "true" : "false") +
            " kind=" + std::to_string(e.kind));
  app.status = tabs::on_process_failed(find_tab(app, e.view), e.pane, e.kind, app.now(), e.url);
  // The process is gone: the task manager must not offer to end it again.
  tabs::refresh_webview_pid(app, e.view, e.pane);
  push(app);
}

}  // namespace

Tab* find_tab(App& app, std::uint64_t view) {
  for (Tab& tab : app.tabs.list)
    if (tab.id == view) return &tab;
  return nullptr;
}

bool apply_view_event(App& app, AppEvent& event) {
  return std::visit(
      Overload{
          [&](ChromeIpc& e) { commands::handle_chrome_command(app, e.text); return true; },
          [&](PageIpc& e) { chrome::page_ipc_dispatch(app, e.view, e.pane, e.text, e.sender_url); return true; },
          [&](PageLoad& e) {
            tabs::refresh_webview_pid(app, e.view, e.pane);
            if (!e.finished) {
              protection::view_load_started(app, e.view, e.pane, e.url);
              scripts::gm_page_started(app, e.view, e.pane);
            }
            e.pane ? pane_load(app, e) : tab_load(app, e);
            return true;
          },
          [&](TitleChanged& e) { title_changed(app, e); return true; },
          [&](OpenPopup& e) { tabs::open_popup(app, e); return true; },
          [&](OpenUrl& e) {
            const auto trimmed = base::trim(e.url);
            if (!trimmed.empty()) (void)tabs::new_tab_full(app, std::string(trimmed), true, false, false, false);
            return true;
          },
          [&](SearchResults& e) { search_results(app, e); return true; },
          [&](UnsafeSite& e) { unsafe_site(app, e); return true; },
          [&](BlockedPage& e) { blocked_page(app, e); return true; },
          [&](NavigateView& e) { navigate_view(app, e); return true; },
          [&](DownloadUpdate& e) { download_ui::apply_update(app, e.event); return true; },
          [&](CaptureRequest& e) { page_tools::capture_request(app, e); return true; },
          [&](StatusText& e) { page_tools::show_save_outcome(app, e); return true; },
          [&](UserscriptUrl& e) {
            if (e.pane) {
              (void)tabs::new_tab_full(app, e.url, true, false, false, false);
            } else {
              scripts::open_install_page(app, e.view, e.url);
            }
            return true;
          },
          [&](WebviewCrashed& e) { webview_crashed(app, e); return true; },
          [&](ShowContextMenu& e) {
            if (!e.handled) context_menu::open_context_menu_js(app, e);
            return true;
          },
          [&](FreezeResult& e) { tabs::apply_freeze_result(app, e.view, e.frozen); return true; },
          [&](QuitRequested&) { return true; },
          [&](MouseGesture& e) { router::mouse_gesture(app, app.bridge, e); return true; },
          [&](UrlChanged& e) { url_changed(app, e); return true; },
          [&](IconChanged& e) { router::page_icon(app, app.bridge, e); return true; },
          [&](auto&) { return false; },
      },
      event);
}

void handle_app_event(App& app, AppEvent event) {
  if (apply_view_event(app, event)) return;
  (void)apply_worker_result(app, event);
}

}  // namespace lumra::app
