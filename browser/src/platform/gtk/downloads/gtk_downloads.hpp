#pragma once

// WebKitGTK downloads behind the platform's download interface: the engine
// asks where to write once it knows the suggested name; the view's handler
// decides there, a refused download is cancelled before a byte is written,
// an allowed one is written to the path the handler gives, and its progress
// and end reach the handler's observer.

#include <string>

#include "platform/download.hpp"

typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitWebView WebKitWebView;

namespace lumra::platform::gtk_downloads {

// Call from the web context's "download-started" for a tab's download.
// Pausing is not offered by the engine: pause and resume answer
// "unsupported".
void take_over(WebKitDownload* download, DownloadHandler handler);

// Downloads `url` from the view's page, as "save link" and "save image" of
// the context menu do; the download raises "download-started" like any
// other and goes through take_over.
void download_uri(WebKitWebView* view, const std::string& url);

}  // namespace lumra::platform::gtk_downloads
