/*
 * Carries out the downloads module's requests on the running App: pushes and layout go to the UI
 * and tab code, and files and folders go to the desktop service. It keeps no state beyond the App
 * reference, so the App must outlive it.
 */
#include "app/download_ui/app_downloads_host.hpp"

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "downloads/download_list.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::app::download_ui {
namespace {

// Shared answer of the three desktop calls when the desktop pointer is null, so callers get an
// error value and not a null dereference.
platform::Status no_desktop() { return std::unexpected(platform::PlatformError::not_supported("no desktop services")); }

}  // namespace

void AppDownloadsHost::push() { chrome::sync_chrome_ui(app_); }

void AppDownloadsHost::relayout() { tabs::relayout(app_); }

void AppDownloadsHost::set_status(std::string text) { app_.status = std::move(text); }

void AppDownloadsHost::save(const std::vector<DlEntry>& list) {
  // A failed write is logged by save_downloads; the list in memory stays.
  (void)lumra::downloads::save_downloads(lumra::downloads::downloads_file_path(storage::current_profile_dir()), list);
}

// Returns false with nothing changed when there is no active tab or it has no view. The address
// and loading flag are set before navigating, so reports of the load find the tab already updated.
bool AppDownloadsHost::navigate_active_tab(const std::string& url) {
  if (app_.tabs.active >= app_.tabs.list.size()) return false;
  Tab& tab = app_.tabs.list[app_.tabs.active];
  if (!tab.webview) return false;
  tab.url = url;
  tab.loading = true;
  tab.webview->navigate(url);
  return true;
}

void AppDownloadsHost::open_in_new_tab(const std::string& url) {
  // Opening a tab closes panels; the download panel stays where it was.
  const auto panel = app_.ui.open_panel;
  (void)tabs::new_tab_full(app_, url, true, false, false, false);
  // Restores the panel only if one was open before and the new tab changed that; otherwise the
  // extra relayout is skipped.
  if (panel && app_.ui.open_panel != panel) {
    app_.ui.open_panel = panel;
    tabs::relayout(app_);
  }
}

platform::Status AppDownloadsHost::open_file(const std::filesystem::path& file) {
  return app_.system.desktop ? app_.system.desktop->open_path(file) : no_desktop();
}

platform::Status AppDownloadsHost::show_in_folder(const std::filesystem::path& file) {
  return app_.system.desktop ? app_.system.desktop->show_in_folder(file) : no_desktop();
}

platform::Status AppDownloadsHost::open_folder(const std::filesystem::path& folder) {
  return app_.system.desktop ? app_.system.desktop->open_path(folder) : no_desktop();
}

}  // namespace lumra::app::download_ui
