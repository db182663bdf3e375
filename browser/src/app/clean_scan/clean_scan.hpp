#pragma once

// The size of the web views' data that the clean panel shows, measured on
// a thread of its own when the panel opens.

#include <filesystem>

#include "app/app.hpp"

namespace lumra::app::clean_scan {

// Thread body: measures and posts exactly one WebviewDataSize (dropped when
// the loop is gone).
void webview_size_worker(EventProxy proxy, std::filesystem::path profile_folder, std::filesystem::path data_root);

// Starts the worker unless one runs; its report clears the busy mark.
void start_clean_scan(App& app);

}  // namespace lumra::app::clean_scan
