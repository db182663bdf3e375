#pragma once

#include <string>
#include <vector>

#include "platform/fake/fake_web_view_host.hpp"
#include "platform/window.hpp"

namespace lumra::platform::fake {

// The main window of the fake backend. Operations change the recorded state
// and are logged in `calls`; `fire_*` raise the window's events.
class FakeWindow final : public Window {
 public:
  FakeWindow(EventLoop& loop, WindowOptions options);

  Size client_size() const override { return minimized_ ? Size{0, 0} : size_; }
  double scale_factor() const override { return scale_; }
  Size monitor_size() const override { return monitor_; }
  bool minimized() const override { return minimized_; }
  bool maximized() const override { return maximized_; }
  bool fullscreen() const override { return fullscreen_; }

  void set_title(const std::string& title) override;
  void set_background(Rgba colour) override;
  void maximize() override;
  void restore() override;
  void minimize() override;
  void set_fullscreen(bool on) override;
  void present() override;
  void begin_move() override;
  void begin_resize(ResizeEdge edge) override;
  void choose_open_file(const OpenFileRequest& request, OpenFileDone done) override;
  WebViewHost& views() override { return host_; }

  FakeWebViewHost& fake_views() { return host_; }
  const WindowOptions& options() const { return options_; }
  const std::string& title() const { return options_.title; }
  Rgba background() const { return options_.background; }
  // "maximize", "restore", "minimize", "fullscreen 1", "present", "move",
  // "resize <edge number>", "title <text>", "background 7,10,16".
  const std::vector<std::string>& calls() const { return calls_; }

  // Changes the state as the system would, then raises the event.
  void fire_resized(Size client);
  void fire_close_requested();
  void fire_focus_lost();
  void fire_scale_changed(double scale);
  void fire_minimized(bool minimized);
  void set_monitor_size(Size size) { monitor_ = size; }
  // The open-file dialog showing, if any, and the user's answer to it.
  const std::optional<OpenFileRequest>& open_file_dialog() const { return open_file_; }
  void answer_open_file(std::optional<std::string> chosen);

 private:
  WindowOptions options_;
  FakeWebViewHost host_;
  Size size_;
  Size monitor_{1920, 1080};
  double scale_ = 1.0;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  std::vector<std::string> calls_;
  std::optional<OpenFileRequest> open_file_;
  OpenFileDone open_file_done_;
};

}  // namespace lumra::platform::fake
