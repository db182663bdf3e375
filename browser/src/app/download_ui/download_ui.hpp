#pragma once

// Downloads as the running App sees them: the list loaded at start, each
// report of the engine's handlers applied to it, the panel's commands, and
// what a tab's web view needs to hand its downloads to the engine side.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "downloads/download_runtime.hpp"
#include "downloads/download_start.hpp"

namespace lumra::app::download_ui {

// Loads the running profile's "downloads.json"; new ids start above it.
void load_list(App& app);

// One report of a download handler: the list, the notice strip, the push
// and the saved file follow.
void apply_update(App& app, const DownloadEvent& event);

// The UI commands "download" {id, action} and "dlFolder".
void download_command(App& app, std::uint64_t id, std::string_view action);
void open_folder_command(App& app);

// The program's downloads folder ("LUMRA" in the user's Downloads folder).
[[nodiscard]] std::filesystem::path downloads_folder(App& app);

// What the engine side needs for one tab's download.
struct TabDownloadRoute {
  std::shared_ptr<lumra::downloads::DownloadRuntime> runtime;
  lumra::downloads::StartContext context;
  std::filesystem::path folder;
};

// The route of a tab's (or its split pane's) web view; none for any other
// view, whose downloads are refused.
[[nodiscard]] std::optional<TabDownloadRoute> route_for_view(App& app, std::uint64_t view_id);

}  // namespace lumra::app::download_ui
