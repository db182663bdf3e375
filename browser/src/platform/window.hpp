#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"

namespace lumra::platform {

class WebViewHost;

// Straight (not premultiplied) 8-bit RGBA rows, top to bottom.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba{};
};

struct WindowOptions {
  std::string title{};
  Size size{1360, 860};      // client area, logical pixels
  Size min_size{720, 480};
  std::optional<WindowIcon> icon{};
  Rgba background{255, 255, 255, 255};
  // No system caption: the UI page draws its own buttons and asks for
  // move and resize drags.
  bool frameless = true;
  // The application id the desktop groups windows by (for example one per
  // profile); empty keeps the program's own name.
  std::string app_id{};
};

enum class ResizeEdge { top, bottom, left, right, top_left, top_right, bottom_left, bottom_right };

// Assigned by the owner after creation; each is called on the main thread.
struct WindowEvents {
  std::function<void()> on_resized{};  // read client_size() afresh
  std::function<void()> on_close_requested{};  // the window stays until the core closes it
  std::function<void()> on_focus_lost{};
  std::function<void()> on_scale_changed{};
  std::function<void(bool minimized)> on_minimized_changed{};
  // A key press on its way to a web page (never to the UI page, which keeps
  // its own keys), named as a browser combination ("ctrl+l", letters and
  // digits by their place on the keyboard). True keeps it from the page.
  // Asked before the page sees the key, so that a key which moves the focus
  // has moved it before the next key press is delivered.
  std::function<bool(const std::string& combo)> on_page_key{};
};

// The system's open-file dialog: its title and one file-type filter.
struct OpenFileRequest {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot
};
// The chosen file, or none when the user cancelled.
using OpenFileDone = std::function<void(std::optional<std::string>)>;  // a path

class Window {
 public:
  virtual ~Window() = default;

  WindowEvents events;

  virtual Size client_size() const = 0;  // logical; 0 x 0 while minimised
  virtual double scale_factor() const = 0;
  // Logical size of the monitor that holds the window (layout in fullscreen
  // is right before the window has finished resizing).
  virtual Size monitor_size() const = 0;
  virtual bool minimized() const = 0;
  virtual bool maximized() const = 0;
  virtual bool fullscreen() const = 0;

  virtual void set_title(const std::string& title) = 0;
  // Shows where no web view covers the window (and before they paint).
  virtual void set_background(Rgba colour) = 0;
  virtual void maximize() = 0;
  virtual void restore() = 0;  // leaves maximised and minimised states
  virtual void minimize() = 0;
  virtual void set_fullscreen(bool on) = 0;  // on the window's own monitor
  virtual void present() = 0;  // raise and focus
  // Start a user drag from the current pointer (frameless window).
  virtual void begin_move() = 0;
  virtual void begin_resize(ResizeEdge edge) = 0;

  // Shows the open-file dialog over the window without blocking; `done`
  // runs once on the main thread when the user picks a file or cancels
  // (not at all when the window is destroyed first).
  virtual void choose_open_file(const OpenFileRequest& request, OpenFileDone done) = 0;

  // The web views shown in this window.
  virtual WebViewHost& views() = 0;
};

}  // namespace lumra::platform
