#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/download.hpp"
#include "platform/window.hpp"

// The GTK backend's entry points. No GTK type appears here, so the program's
// start-up code can include it without pulling in the toolkit.
namespace lumra::platform::gtk {

// Initialises GTK once per process; fails when there is no display.
[[nodiscard]] std::expected<void, std::string> init();

std::unique_ptr<EventLoop> create_loop();

// SIGTERM, SIGINT and SIGHUP call `handle` on the main loop instead of
// ending the process, so the program ends in order (its children too).
void on_termination_signals(std::function<void()> handle);

// The main window with the UI page's host inside. Call after init().
[[nodiscard]] std::expected<std::unique_ptr<Window>, std::string> create_window(const WindowOptions& options);

// Who answers a tab view's downloads, by the view's id; none refuses them.
using DownloadTargets = std::function<std::optional<DownloadHandler>(std::uint64_t view_id)>;
// Until this is called every download is refused. Call after create_window.
void set_download_targets(Window& window, DownloadTargets targets);

// A modal message box (an error or an information icon) that blocks until
// the user closes it; false, with nothing shown, when there is no display.
bool show_message_box(const std::string& caption, const std::string& text, bool error);

// Where the web-process extension is loaded from: beside the program when
// installed, else the build tree.
std::filesystem::path web_extension_dir();

// Runs the default main context until `done` holds or `limit` passes; for
// tests and start-up waits. Returns `done()`.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A search for a Perl-style regular expression (look-around and
// back-references included) anywhere in `text`: none when the expression
// does not compile. The work of one search is limited, and one that runs
// out of it finds nothing. Any thread; compiled expressions are kept.
[[nodiscard]] std::optional<bool> regex_search(std::string_view expression, std::string_view text);

// What the window shows now, read back from the display (straight RGBA,
// client-area device pixels).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  Rgba at(int x, int y) const;
};
std::optional<Pixels> read_window_pixels(Window& window);

}  // namespace lumra::platform::gtk
