#pragma once

// The downloads module's answer to the engine for one tab view: the guard
// vets the suggested name in the tab's downloads folder, and an allowed
// download is followed by its DownloadWatch.

#include <filesystem>
#include <memory>

#include "downloads/download_runtime.hpp"
#include "downloads/download_start.hpp"
#include "platform/download.hpp"

namespace lumra::downloads {

[[nodiscard]] platform::DownloadHandler engine_download_handler(std::shared_ptr<DownloadRuntime> runtime,
                                                                StartContext context, std::filesystem::path folder);

}  // namespace lumra::downloads
