#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/gtk/gtk_platform.hpp"
#include "support/private_display.hpp"
#include "platform/web_view_host.hpp"
#include "support/http_serve.hpp"

namespace lumra::platform::e2e {

// Pages served on 127.0.0.1; every request's path is recorded.
class LocalServer {
 public:
  LocalServer() {
    // One request per connection, so stopping never waits for idle keep-alives.
    server_.set_keep_alive_max_count(1);
    // The engine opens spare connections it may never use; do not let them
    // hold up the server's stop.
    server_.set_read_timeout(0, 300000);
    server_.set_keep_alive_timeout(1);
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      hits_.push_back(req.path);
    });
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second.second, it->second.first);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
    // A stop before the listener runs would be lost and the join would hang.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }

  void page(const std::string& path, const std::string& html, const std::string& type = "text/html") {
    std::lock_guard lock(mutex_);
    pages_[path] = {type, html};
  }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  bool was_hit(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : hits_)
      if (p == path) return true;
    return false;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> pages_;
  std::vector<std::string> hits_;
};

// One window per test with an ephemeral route; skipped without a display.
class GtkE2e : public ::testing::Test {
 protected:
  // A liveness bound, not a speed goal: the first load of a test starts
  // the network process and a web process per view, which on a machine
  // loaded several times over took more than 20 s before any request left.
  static constexpr std::chrono::seconds kLimit{60};

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
      GTEST_SKIP() << "no display: the end-to-end tests run under xvfb-run";
    testing::PrivateDisplay::use();
    if (auto ready = gtk::init(); !ready) GTEST_SKIP() << ready.error();
    auto made = gtk::create_window({.title = "lumra e2e", .size = {400, 300}, .min_size = {100, 100}});
    ASSERT_TRUE(made) << made.error();
    window = std::move(*made);
    ASSERT_TRUE(window->views().add_route({.name = "default", .ephemeral = true}));
  }

  void TearDown() override {
    views.clear();
    window.reset();
  }

  // Creates a view that records its messages and load events.
  WebView& create(WebViewOptions options) {
    WebViewEvents events;
    events.on_page_message = [this](const PageMessage& m) { messages.push_back(m); };
    events.on_load = [this](LoadStage stage, const std::string& url) {
      if (stage == LoadStage::finished) finished.push_back(url);
    };
    events.on_navigation_starting = [this](const std::string& url) {
      navigations.push_back(url);
      return url.find("cancel-me") == std::string::npos;
    };
    events.on_new_window = [this](const std::string& url) { popups.push_back(url); };
    events.on_process_failed = [this](ProcessFailure f, const std::string&) { failures.push_back(f); };
    events.on_fullscreen = [this](bool entered) { fullscreen.push_back(entered); };
    events.on_title = [this](const std::string& title) { titles.push_back(title); };
    events.on_icon = [this](const std::string& icon) { icons.push_back(icon); };
    auto view = window->views().create_view(options, std::move(events));
    EXPECT_TRUE(view) << (view ? "" : view.error().text);
    views.push_back(std::move(*view));
    return *views.back();
  }

  bool wait(const std::function<bool()>& done) { return gtk::run_until(done, kLimit); }

  bool has_message(const std::string& text) const {
    for (const auto& m : messages)
      if (m.text == text) return true;
    return false;
  }
  const PageMessage* message(const std::string& text) const {
    for (const auto& m : messages)
      if (m.text == text) return &m;
    return nullptr;
  }
  bool wait_message(const std::string& text) {
    return wait([&] { return has_message(text); });
  }

  LocalServer server;
  std::unique_ptr<Window> window;
  std::vector<std::unique_ptr<WebView>> views;
  std::vector<PageMessage> messages;
  std::vector<std::string> finished, navigations, popups;
  std::vector<ProcessFailure> failures;
  std::vector<bool> fullscreen;
  std::vector<std::string> titles;
  std::vector<std::string> icons;
};

}  // namespace lumra::platform::e2e
