/*
 * Measures the web view data on a detached thread and posts the byte count as an event, with a
 * busy mark allowing one scan at a time.
 */
#include "app/clean_scan/clean_scan.hpp"

#include <thread>

#include "storage/data_dir.hpp"
#include "storage/folder_size.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::app::clean_scan {

void webview_size_worker(EventProxy proxy, std::filesystem::path profile_folder, std::filesystem::path data_root) {
  const std::uint64_t bytes = storage::webview_data_size(profile_folder, data_root);
  (void)send_app_event(proxy, WebviewDataSize{bytes});
}

void start_clean_scan(App& app) {
  if (app.protection.webview_size_busy) return;
  app.protection.webview_size_busy = true;
  // Paths are taken here: the worker reads no state of the App.
  const std::filesystem::path root = storage::guest_dir().value_or(storage::resolve_data_dir());
  // The thread gets its own copies of the proxy and paths, so it can outlive this call.
  std::thread(webview_size_worker, app.proxy, storage::current_profile_dir(), root).detach();
}

}  // namespace lumra::app::clean_scan
