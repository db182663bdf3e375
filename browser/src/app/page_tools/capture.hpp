#pragma once

// Saving the active tab's page to a file: a PNG picture of the whole page
// (measured first by a script, then drawn by the engine) and the page with
// its resources as one MHTML file. The engine's answers come back through
// StatusText events, so only the hub changes what the user sees.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "base/clock.hpp"
#include "platform/geometry.hpp"
#include "platform/web_view.hpp"

namespace lumra::app::page_tools {

// A picture is at most this many CSS pixels on a side and in all: past
// that the engine's drawing alone would take gigabytes.
inline constexpr double kMaxCaptureSide = 30000;
inline constexpr double kMaxCapturePixels = 64'000'000;
// The engine draws the whole document before the picture is cut: a page
// larger than this is not drawn at all.
inline constexpr double kMaxDrawnPixels = 256'000'000;

// The graphics library's pictures end at this many device pixels a side.
inline constexpr double kMaxPictureSide = 32767;

// Each side clamped to [1, kMaxCaptureSide] and to kMaxPictureSide device
// pixels (`device_per_css`: the page's zoom times the screen's scale); then
// the height shortened so the area stays within kMaxCapturePixels device
// pixels (the top of the page is kept).
[[nodiscard]] platform::Size capture_limit(double width, double height, double device_per_css = 1);

// What the status adds to a screenshot's path when the picture holds only
// the top (or the left) of the page; empty when it holds all of it.
[[nodiscard]] std::string capture_cut_note(platform::Size page, platform::Size captured);

// The measuring script's answer: {width, height}, both numbers above 0.
[[nodiscard]] std::optional<platform::Size> measured_size(std::string_view json_text);

// Writes the capture into a new file of `folder` named by unique_save_path.
// An engine error or an empty answer writes nothing; a failed write leaves
// no file behind. The error text never holds the path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> save_capture(const std::filesystem::path& folder,
                                                                           std::string_view extension,
                                                                           const platform::CaptureResult& bytes,
                                                                           const base::Clock& clock);

// The commands "screenshot" and "savePage".
void capture_full_page(App& app);
void start_page_save(App& app);
// The measured page of a tab is drawn and saved.
void capture_request(App& app, const CaptureRequest& request);
// A save's outcome: the status text, and a short note inside the page that
// names the file but not the folder (the page must not learn the user's
// paths).
void show_save_outcome(App& app, const StatusText& outcome);

}  // namespace lumra::app::page_tools
