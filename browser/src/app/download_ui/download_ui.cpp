#include "app/download_ui/download_ui.hpp"

#include <algorithm>

#include "app/download_ui/app_downloads_host.hpp"
#include "app/events/app_event.hpp"
#include "app/events/event_queue.hpp"
#include "base/env_config.hpp"
#include "base/save_path.hpp"
#include "downloads/download_list.hpp"
#include "downloads/list_updates.hpp"
#include "downloads/panel_actions.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::app::download_ui {
namespace {

namespace dl = lumra::downloads;

// Runs one list operation with the App as its host.
template <class F>
void with_env(App& app, F&& operation) {
  AppDownloadsHost host(app);
  dl::DownloadsEnv env{host, *app.downloads.runtime, *app.clock, app.store.settings.download_style == "bubble"};
  operation(static_cast<dl::DownloadsState&>(app.downloads), env);
}

std::uint64_t event_id(const DownloadEvent& event) {
  return std::visit([](const auto& e) { return e.id; }, event);
}

// A download is never listed without a name (an address ending in "/"
// names nothing); true when one was given.
bool name_unnamed(App& app, std::uint64_t id) {
  auto it = std::find_if(app.downloads.list.begin(), app.downloads.list.end(),
                         [id](const DlEntry& d) { return d.id == id; });
  if (it == app.downloads.list.end() || !it->name.empty()) return false;
  it->name = "файл";
  return true;
}

// A tab sent straight to a file's address (the command line, the address
// bar, "allow once") shows no page of it: the download took the load. Its
// address goes back to the page its view still shows, or to none for a tab
// that had no page yet, so that a restored session does not start the same
// download again at every start.
void leave_download_address(App& app, std::uint64_t tab_id, const std::string& url) {
  auto tab = std::find_if(app.tabs.list.begin(), app.tabs.list.end(), [tab_id](const Tab& t) { return t.id == tab_id; });
  if (tab == app.tabs.list.end() || url.empty() || tab->url != url) return;
  std::string shown = tab->webview ? tab->webview->url() : std::string();
  if (shown == url || shown == "about:blank") shown.clear();
  tab->url = std::move(shown);
  tab->loading = false;
}

bool shows_view(const Tab& tab, std::uint64_t view_id) {
  if (tab.webview && tab.webview->id() == view_id) return true;
  return tab.right_pane && tab.right_pane->webview && tab.right_pane->webview->id() == view_id;
}

}  // namespace

void load_list(App& app) {
  app.downloads.list =
      dl::load_downloads(dl::downloads_file_path(storage::current_profile_dir()), app.downloads.runtime->ids);
}

void apply_update(App& app, const DownloadEvent& event) {
  if (const auto* started = std::get_if<DownloadStarted>(&event)) leave_download_address(app, started->tab, started->url);
  if (const auto* blocked = std::get_if<DownloadBlocked>(&event)) leave_download_address(app, blocked->tab, blocked->url);
  with_env(app, [&](dl::DownloadsState& state, dl::DownloadsEnv& env) {
    dl::apply_download_event(state, env, event);
    if (std::holds_alternative<DownloadState>(event) || !name_unnamed(app, event_id(event))) return;
    env.host.push();
    if (std::holds_alternative<DownloadStarted>(event)) env.host.save(state.list);
  });
}

void download_command(App& app, std::uint64_t id, std::string_view action) {
  with_env(app, [&](dl::DownloadsState& state, dl::DownloadsEnv& env) { dl::download_action(state, env, id, action); });
}

void open_folder_command(App& app) {
  const auto folder = downloads_folder(app);
  with_env(app, [&](dl::DownloadsState&, dl::DownloadsEnv& env) { dl::open_downloads_folder(env, folder); });
}

std::filesystem::path downloads_folder(App& app) {
  // Found once: the desktop's answer may take a helper program's run.
  if (!app.downloads.folder.empty()) return app.downloads.folder;
  std::optional<std::filesystem::path> user;
  if (app.system.desktop) user = app.system.desktop->user_folder(platform::system::UserFolder::downloads);
  if (user) {
    std::optional<std::filesystem::path> home;
    if (const auto& h = base::process_env().home; h && !h->empty()) home = std::filesystem::path(*h);
    app.downloads.folder = base::app_downloads_dir_in(user, home);
  } else {
    app.downloads.folder = base::app_downloads_dir();  // the user-dirs file, else the home folder
  }
  return app.downloads.folder;
}

std::optional<TabDownloadRoute> route_for_view(App& app, std::uint64_t view_id) {
  auto tab = std::find_if(app.tabs.list.begin(), app.tabs.list.end(),
                          [view_id](const Tab& t) { return shows_view(t, view_id); });
  if (tab == app.tabs.list.end()) return std::nullopt;
  lumra::downloads::StartContext context;
  context.guard = app.tabs.cells.download_guard;
  context.send = [proxy = app.proxy](lumra::downloads::DownloadEvent e) {
    // After the loop ended the report has nowhere to go.
    (void)send_app_event(proxy, DownloadUpdate{std::move(e)});
  };
  context.tab = tab->id;  // what the tab's own events carry
  context.private_tab = tab->is_private;
  return TabDownloadRoute{app.downloads.runtime, std::move(context), downloads_folder(app)};
}

}  // namespace lumra::app::download_ui
