#pragma once

// WebKitGTK downloads, taken over by the downloads module: the engine asks
// where to write once it knows the suggested name; the guard decides there,
// a blocked download is cancelled before a byte is written, an allowed one
// is written to the path the list records, and its progress and end reach
// the main loop as DownloadEvents.

#include <filesystem>
#include <memory>
#include <string>

#include "downloads/download_runtime.hpp"
#include "downloads/download_start.hpp"

typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitWebView WebKitWebView;

namespace lumra::platform::gtk_downloads {

// Where one tab's downloads go and whom they report to.
struct DownloadTarget {
  std::shared_ptr<downloads::DownloadRuntime> runtime;
  downloads::StartContext context;
  std::filesystem::path folder;  // the program's downloads folder
};

// Call from the web context's "download-started" for a tab's download.
// Pausing is not offered by the engine: pause and resume answer
// "unsupported".
void take_over(WebKitDownload* download, DownloadTarget target);

// Downloads `url` from the view's page, as "save link" and "save image" of
// the context menu do; the download raises "download-started" like any
// other and goes through take_over.
void download_uri(WebKitWebView* view, const std::string& url);

}  // namespace lumra::platform::gtk_downloads
