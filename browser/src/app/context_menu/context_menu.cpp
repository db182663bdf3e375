/*
 * Builds the data of the page's context menu, opens it by a script call into the UI page, and
 * later carries out the action picked there. An opening request has to match the active tab; when
 * the selected text is still unknown, the page is asked for it and the menu is shown from the
 * reply. The pick returns as a command whose ctx object carries link, src, sel and page under the
 * names menu_json uses, so the clicked target is not stored here in between. What the core does
 * keep is the context_menu_shown flag, set on showing and cleared on closing.
 */
#include "app/context_menu/context_menu.hpp"

#include <cmath>
#include <limits>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/router/page_router.hpp"
#include "app/search_page/search_page.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"
#include "platform/view_extras/view_extras.hpp"
#include "search/html_text.hpp"

namespace lumra::app::context_menu {
namespace {

// The && makes the script do nothing while the UI page has not defined the function.
constexpr const char* kHideMenu = "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();";

// The selected text of the page: a text field's own selection when one has
// the focus, else the document's.
constexpr const char* kSelectionScript =
    "(function(){try{var a=document.activeElement;"
    "if(a&&(a.tagName==='INPUT'||a.tagName==='TEXTAREA')&&typeof a.selectionStart==='number')"
    "return a.value.substring(a.selectionStart,a.selectionEnd);"
    "var s=window.getSelection();return s?String(s):'';}catch(e){return '';}})()";

// Null when the active index is past the end, as with an empty list (0 >= 0). The pointer leads
// into the tab list, so fetch it again after a call that may change the list.
Tab* active_tab(App& app) {
  if (app.tabs.active >= app.tabs.list.size()) return nullptr;
  return &app.tabs.list[app.tabs.active];
}

// Null stands both for no active tab and for a tab without a web view, so callers need one test.
platform::WebView* active_view(App& app) {
  Tab* tab = active_tab(app);
  return tab && tab->webview ? tab->webview.get() : nullptr;
}

// Rounds halves away from zero, so 12.5 gives 13. NaN and values beyond the range are settled
// before the cast, because converting them to an integer is undefined behaviour.
std::int32_t clamp_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

void run_ui(App& app, const std::string& source) { chrome::run_ui_script(app, source); }

// The handler takes JSON text, so the object is serialised first; reload and savePage thus go
// through the ordinary command path.
void run_command(App& app, const nlohmann::json& command) { commands::handle_chrome_command(app, command.dump()); }

// Core side of closing the menu; the page's menu is hidden by the script.
void close_menu(App& app) {
  // Read before the flag is cleared: a relayout is needed just when an open menu had an overlay
  // rectangle, while the hide script runs either way. The rectangle is reset first so that the
  // relayout no longer counts it.
  const bool was_open = app.ui.context_menu_shown;
  app.ui.context_menu_shown = false;
  run_ui(app, kHideMenu);
  if (was_open && app.tabs.layout.dom_overlay_rect) {
    app.tabs.layout.dom_overlay_rect.reset();
    tabs::relayout(app);
  }
}

// The comparison is case-sensitive and wants the full prefix, so "about:blank" and an empty
// address are not web pages.
bool web_page(std::string_view page) {
  return page.starts_with("http://") || page.starts_with("https://") || page.starts_with("file://");
}

void show(App& app, const ShowContextMenu& r, std::string selection) {
  Tab* tab = active_tab(app);
  // Checked again here because the selection reply can arrive after the user has switched or
  // closed the tab.
  if (!tab || tab->id != r.view) return;
  MenuData d;
  d.tab = tab->id;
  d.kind = r.kind;
  d.editable = r.editable;
  d.link = r.link;
  d.src = r.source;
  d.sel = std::move(selection);
  d.page = r.page;
  d.search_engine = app.store.settings.search_engine;
  if (tab->webview) {
    // Without an answer both flags keep their false default.
    if (auto history = platform::view_extras().history_ability(*tab->webview)) {
      d.back = history->back;
      d.forward = history->forward;
    }
  }
  if (app.system.clipboard) {
    const auto text = app.system.clipboard->read_text();
    d.paste = text && !text->empty();
  }
  // The view's real place in the window: below the bars, right of a side
  // panel, or at the top in fullscreen.
  const platform::Rect at = tab->webview ? tab->webview->bounds() : platform::Rect{};
  // A negative coordinate is replaced by 12 on its own axis, then the view's offset is added: x =
  // -1 in a view starting at 200 gives 212. The sum is made in double, so it cannot overflow
  // before clamp_i32 limits it.
  const double x = r.x < 0 ? 12 : r.x;
  const double y = r.y < 0 ? 12 : r.y;
  d.x = clamp_i32(x + at.x);
  d.y = clamp_i32(y + at.y);
  app.ui.context_menu_shown = true;
  // dump() quotes and escapes the page's strings, so a quotation mark in a link or selection
  // cannot end the argument early.
  run_ui(app, "window.__lumraCtxOpen && window.__lumraCtxOpen(" + menu_json(d).dump() + ");");
}

// The status changes only after a successful write; empty text leaves both the clipboard and the
// status as they were.
void copy_text(App& app, const std::string& text, const char* status) {
  if (!app.system.clipboard || text.empty() || !app.system.clipboard->write_text(text)) return;
  app.status = status;
}

void editing(App& app, platform::EditingCommand command) {
  if (platform::WebView* view = active_view(app)) (void)platform::view_extras().run_editing_command(*view, command);
}

void open_target(App& app, const std::string& target, const std::string& page, bool is_private) {
  if (!may_open(target, page)) return;
  (void)tabs::new_tab_full(app, target, true, false, false, is_private);
}

// The selection, searched in a new tab with the engine the menu named; a
// private tab's search stays private.
void search_selection(App& app, const std::string& sel) {
  const std::string query(base::trim(sel));
  if (query.empty()) return;
  const Tab* from = active_tab(app);
  // Copied before the new tab is opened, since `from` points into the list that call extends.
  const bool is_private = from != nullptr && from->is_private;
  // With no address given, the tab is filled by show_search_page, which finds it through
  // app.tabs.active; the new tab must therefore be the active one by then.
  if (!tabs::new_tab_full(app, std::nullopt, true, false, false, is_private)) return;
  search_page::show_search_page(app, app.tabs.active, query);
}

// Through the download vetting, as a download the page started.
void save_target(App& app, const std::string& target) {
  platform::WebView* view = active_view(app);
  if (!view || target.empty()) return;
  // A non-null view implies an active tab, so this dereference needs no test of its own. The
  // address is the tab's, not the one sent with the command.
  const std::string page = active_tab(app)->url;
  // The second test lets an inline image be saved even where may_open refuses its address.
  if (!may_open(target, page) && !target.starts_with("data:image/")) return;
  view->download(target);
}

// The engine has no source view of its own: the tab shows the main
// document's bytes as the server sent them, as plain text.
void view_source(App& app, const std::string& page) {
  if (!web_page(page)) {
    app.status = "Исходный код доступен только для веб-страниц.";
    return;
  }
  platform::WebView* view = active_view(app);
  if (!view) return;
  const std::string address = "view-source:" + page;
  // The callback may run later, so it holds the address by value and does not capture the view. It
  // uses app by reference, which must still exist then.
  platform::view_extras().main_resource_source(
      *view, [&app, address](std::expected<std::string, std::string> source) {
        if (!source) {
          app.status = "Исходный код страницы недоступен.";
          // Pushed here because context_menu_command may have done its own push before this reply
          // came.
          chrome::sync_chrome_ui(app);
          return;
        }
        const auto index = tabs::new_tab_full(app, std::nullopt, true, false, false, false);
        if (!index || *index >= app.tabs.list.size()) return;
        Tab& tab = app.tabs.list[*index];
        // Set directly, without navigating: the content comes from load_html below.
        tab.url = address;
        tab.title = address;
        if (tab.webview) {
          // Both strings are escaped so that the page's markup is displayed as text instead of
          // being parsed.
          tab.webview->load_html("<!DOCTYPE html><meta charset=\"utf-8\"><title>" + search::escape_html(address) +
                                     "</title><pre style=\"white-space:pre-wrap;word-break:break-all\">" +
                                     search::escape_html(*source) + "</pre>",
                                 address);
        }
        chrome::sync_chrome_ui(app);
      });
}

void run_action(App& app, std::string_view act, const std::string& link, const std::string& src,
                const std::string& sel, const std::string& page) {
  using platform::EditingCommand;
  if (act == "cut") {
    // The selection is deleted only once the clipboard has accepted it; otherwise a failed write
    // would lose the text.
    if (app.system.clipboard && !sel.empty() && app.system.clipboard->write_text(sel)) {
      editing(app, EditingCommand::delete_selection);
      app.status = "Вырезано.";
    }
  } else if (act == "copy") {
    copy_text(app, sel, "Скопировано.");
  } else if (act == "paste") {
    // The text read here just decides which status to show; the insertion itself is left to the
    // view's editing command.
    const auto text = app.system.clipboard ? app.system.clipboard->read_text() : std::nullopt;
    if (!text || text->empty()) {
      app.status = "Буфер обмена пуст.";
    } else if (active_view(app)) {
      editing(app, EditingCommand::paste);
      app.status = "Вставлено.";
    }
  } else if (act == "delete") {
    editing(app, EditingCommand::delete_selection);
  } else if (act == "selectall") {
    editing(app, EditingCommand::select_all);
  } else if (act == "undo") {
    editing(app, EditingCommand::undo);
  } else if (act == "redo") {
    editing(app, EditingCommand::redo);
  } else if (act == "back" || act == "forward") {
    if (platform::WebView* view = active_view(app)) act == "back" ? view->go_back() : view->go_forward();
  } else if (act == "reload") {
    run_command(app, {{"cmd", "reload"}});
  } else if (act == "savepage") {
    run_command(app, {{"cmd", "savePage"}});
  } else if (act == "print") {
    platform::WebView* view = active_view(app);
    // The view is tested first because the dialog call dereferences it; a missing view and a
    // refused dialog give the same message.
    if (!view || !platform::view_extras().show_print_dialog(*view)) app.status = "Печать недоступна.";
  } else if (act == "viewsource") {
    view_source(app, page);
  } else if (act == "inspect") {
    if (platform::WebView* view = active_view(app)) (void)platform::view_extras().open_inspector(*view);
  } else if (act == "img.open" || act == "link.open") {
    open_target(app, act == "img.open" ? src : link, page, false);
  } else if (act == "img.private" || act == "link.private") {
    open_target(app, act == "img.private" ? src : link, page, true);
  } else if (act == "img.save" || act == "link.save") {
    save_target(app, act == "img.save" ? src : link);
  } else if (act == "img.copyurl") {
    copy_text(app, src, "Адрес изображения скопирован.");
  } else if (act == "link.copy") {
    copy_text(app, link, "Ссылка скопирована.");
  } else if (act == "sel.search") {
    search_selection(app, sel);
  }
  // Anything else: the menu is hidden and the UI pushed.
}

// A missing or non-string member becomes an empty string, which copy_text, save_target and
// search_selection treat as nothing to do.
std::string ctx_text(const nlohmann::json& ctx, const char* name) {
  auto it = ctx.find(name);
  return it != ctx.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Any other setting, an empty one included, falls back to DuckDuckGo.
std::pair<std::string, std::string> engine_of(std::string_view setting) {
  if (setting == "google") return {"google", "Google"};
  if (setting == "own") return {"own", "LUMRA"};
  return {"ddg", "DuckDuckGo"};
}

nlohmann::json menu_json(const MenuData& d) {
  const auto [engine, name] = engine_of(d.search_engine);
  return {{"back", d.back},   {"editable", d.editable}, {"engine", engine}, {"engineName", name},
          {"forward", d.forward}, {"kind", d.kind},     {"link", d.link},   {"page", d.page},
          {"paste", d.paste}, {"sel", d.sel},           {"src", d.src},     {"tab", d.tab},
          {"x", d.x},         {"y", d.y}};
}

// Shared by open_target and save_target, with the rule itself kept in the router.
bool may_open(std::string_view target, std::string_view page_url) {
  return router::context_link_openable(target, page_url);
}

void open_context_menu_js(App& app, const ShowContextMenu& request) {
  Tab* tab = active_tab(app);
  if (!tab || tab->id != request.view || app.store.settings.ui_style != "firefox") return;
  // An image (kind 1) outside an editable field opens at once, while kind 2 with an empty
  // selection waits for the page's answer.
  const bool ask_page = tab->webview && request.selection.empty() && (request.kind == 2 || request.editable);
  if (!ask_page) return show(app, request, request.selection);
  // The request is captured by value, since the caller's object may be gone when the result
  // arrives. A failed script or a non-string result leaves the selection empty, and the menu still
  // opens.
  tab->webview->run_script(kSelectionScript, platform::ScriptWorld::isolated,
                           [&app, request](platform::ScriptResult result) {
                             std::string selection;
                             if (result) {
                               if (auto value = json::parse_value(*result); value && value->is_string())
                                 selection = value->get<std::string>();
                             }
                             show(app, request, std::move(selection));
                           });
}

void context_menu_command(App& app, const chrome::ChromeCommand& command) {
  nlohmann::json ctx = nlohmann::json::object();
  // The whole message is parsed again to reach the nested ctx object; if that is absent or
  // malformed, the empty object stands in and the texts come out empty.
  if (auto whole = json::parse_value(command.message); whole && whole->is_object()) {
    if (auto it = whole->find("ctx"); it != whole->end() && it->is_object()) ctx = *it;
  }
  close_menu(app);
  run_action(app, command.text("act").value_or(""), ctx_text(ctx, "link"), ctx_text(ctx, "src"),
             ctx_text(ctx, "sel"), ctx_text(ctx, "page"));
  // Comes last so that the push includes a status the action has just set.
  chrome::sync_chrome_ui(app);
}

void hide_context_menu(App& app) { close_menu(app); }

}  // namespace lumra::app::context_menu
