#include "app/bookmark_cmds/binding/app_bookmark_host.hpp"

#include "app/bookmark_cmds/bookmark_cmds.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::bookmark_cmds {

storage::Store& AppBookmarkHost::store() { return app_.store; }
std::optional<ActivePage> AppBookmarkHost::active_page() { return active_; }
void AppBookmarkHost::set_status(std::string text) { app_.status = std::move(text); }
void AppBookmarkHost::save() { profile_store::save_store(app_.store); }
void AppBookmarkHost::push() { chrome::sync_chrome_ui(app_); }

// The page the user selected: the right pane's when it has the focus, as
// the star shows it.
std::optional<ActivePage> app_active_page(const App& app) {
  if (app.tabs.active >= app.tabs.list.size()) return std::nullopt;
  const Tab& tab = app.tabs.list[app.tabs.active];
  if (tabs::pane_selected(app.tabs)) return ActivePage{tab.right_pane->url, tab.right_pane->title};
  return ActivePage{tab.url, tab.title};
}

bool run_bookmark_command(App& app, const chrome::ChromeCommand& command) {
  return run_bookmark_command(app, command, app_active_page(app));
}

bool run_bookmark_command(App& app, const chrome::ChromeCommand& command, std::optional<ActivePage> active) {
  if (command.owner != chrome::Owner::bookmarks) return false;
  AppBookmarkHost host(app, std::move(active));
  if (command.name == "bookmark") {
    toggle_active_bookmark(host);
  } else if (command.name == "delBookmark") {
    delete_bookmark(host, command.text("url"));
  } else if (command.name == "editBookmark") {
    const std::string url = command.text("url").value_or("");
    edit_bookmark(host, url, command.text("newUrl").value_or(url), command.text("title").value_or(""));
  } else if (command.name == "reorderBookmark") {
    reorder_bookmark(host, command.text("from").value_or(""), command.text("to").value_or(""));
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::bookmark_cmds
