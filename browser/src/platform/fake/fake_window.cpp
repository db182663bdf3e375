/*
 * Plays a native window in memory: operations log a line of text and update plain members, and
 * none of them raises an event by itself. Events come from the fire_ methods, which store any new
 * state before calling the handler, so a handler that queries the window gets the new value. An
 * unset handler is skipped.
 */
#include "platform/fake/fake_window.hpp"

#include <utility>

namespace lumra::platform::fake {

FakeWindow::FakeWindow(EventLoop& loop, WindowOptions options)
    : options_(std::move(options)), host_(loop), size_(options_.size) {}

void FakeWindow::set_title(const std::string& title) {
  options_.title = title;
  calls_.push_back("title " + title);
}

void FakeWindow::set_background(Rgba colour) {
  options_.background = colour;
  calls_.push_back("background " + std::to_string(colour.r) + ',' + std::to_string(colour.g) + ',' +
                   std::to_string(colour.b));
}

void FakeWindow::maximize() {
  maximized_ = true;
  calls_.push_back("maximize");
}

void FakeWindow::restore() {
  maximized_ = false;
  calls_.push_back("restore");
}

void FakeWindow::minimize() {
  // The minimised state follows only when the test fires it, as the system
  // reports it later.
  calls_.push_back("minimize");
}

void FakeWindow::set_fullscreen(bool on) {
  fullscreen_ = on;
  calls_.push_back(std::string("fullscreen ") + (on ? "1" : "0"));
}

void FakeWindow::present() { calls_.push_back("present"); }
void FakeWindow::choose_open_file(const OpenFileRequest& request, OpenFileDone done) {
  calls_.push_back("open file " + request.title);
  open_file_ = request;
  open_file_done_ = std::move(done);
}
void FakeWindow::answer_open_file(std::optional<std::string> chosen) {
  open_file_.reset();
  // The stored callback is cleared before it runs, so it may open another dialog without that
  // request being wiped. A second answer to the same dialog does nothing.
  if (auto done = std::exchange(open_file_done_, nullptr)) done(std::move(chosen));
}
void FakeWindow::begin_move() { calls_.push_back("move"); }
void FakeWindow::begin_resize(ResizeEdge edge) {
  calls_.push_back("resize " + std::to_string(static_cast<int>(edge)));
}

void FakeWindow::fire_resized(Size client) {
  size_ = client;
  if (events.on_resized) events.on_resized();
}

void FakeWindow::fire_close_requested() {
  if (events.on_close_requested) events.on_close_requested();
}

void FakeWindow::fire_focus_lost() {
  if (events.on_focus_lost) events.on_focus_lost();
}

void FakeWindow::fire_scale_changed(double scale) {
  scale_ = scale;
  if (events.on_scale_changed) events.on_scale_changed();
}

void FakeWindow::fire_minimized(bool minimized) {
  // size_ is kept while client_size reports 0 by 0, so the old size returns once this is false
  // again.
  minimized_ = minimized;
  if (events.on_minimized_changed) events.on_minimized_changed(minimized);
}

}  // namespace lumra::platform::fake
