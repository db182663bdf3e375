#pragma once

// The engine's side of one download, as the downloads module names it: the
// platform's download interface (platform/download.hpp), which the GTK
// backend implements over a WebKitDownload.

#include "platform/download.hpp"

namespace lumra::downloads {

using EngineState = platform::DownloadState;
using InterruptReason = platform::DownloadStopReason;
using EngineSnapshot = platform::DownloadSnapshot;
using DownloadControl = platform::DownloadControl;

}  // namespace lumra::downloads
