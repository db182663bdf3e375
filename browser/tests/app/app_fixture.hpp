#pragma once

// An App on the fake backend: a fake loop and window, an event queue whose
// posts the test reads back, a fake clock, and a data folder of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/hub.hpp"
#include "app/events/event_queue.hpp"
#include "app/first_tabs.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/clock.hpp"
#include "base/env_config.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"
#include "platform/view_extras/fake_view_extras.hpp"
#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {

// One data folder for the whole test program: the process environment and
// the profile slots are set once per process.
inline const std::filesystem::path& data_base() {
  static testing::TempDir* dir = [] {
    auto* d = new testing::TempDir();
    base::EnvConfig env = base::env_config_from([](const char*) { return std::optional<std::string>(); });
    env.lumra_data_dir = d->path().string();
    (void)base::set_process_env(env);
    return d;
  }();
  return dir->path();
}

struct AppOptions {
  std::string profile_id = "default";
  storage::Store store = storage::default_store();
  platform::system::SystemServices system{};
  // The UI page's view, which the program makes once the first tabs are
  // open; false leaves that step to the test.
  bool ui_view = true;
};

// The fake backend's ViewExtras while a fixture lives, as the running
// program installs the GTK one: proxied tab views can be made.
class FakeExtrasScope {
 public:
  FakeExtrasScope() : previous_(platform::install_view_extras(std::make_unique<platform::fake::FakeViewExtras>())) {}
  ~FakeExtrasScope() { (void)platform::install_view_extras(std::move(previous_)); }
  FakeExtrasScope(const FakeExtrasScope&) = delete;
  FakeExtrasScope& operator=(const FakeExtrasScope&) = delete;

 private:
  std::unique_ptr<platform::ViewExtras> previous_;
};

class AppFixture : public ::testing::Test {
 private:
  FakeExtrasScope extras_scope_;  // outlives the App

 protected:
  void SetUp() override { (void)data_base(); }

  void make_app(AppOptions options = {}) {
    auto window = std::make_unique<platform::fake::FakeWindow>(loop, platform::WindowOptions{});
    window_ = window.get();
    queue_ = std::make_shared<EventQueue>([] {});
    auto [sender, receiver] = make_channel<AppEvent>();
    page_receiver_.emplace(std::move(receiver));
    AppInputs in{std::move(window), EventProxy(queue_), std::move(sender), BrowserArgs{}, std::move(options.store),
                 options.profile_id, base::StartupTrace{}};
    in.clock = &clock;
    in.system = std::move(options.system);
    auto built = app_new(std::move(in));
    ASSERT_TRUE(built.has_value()) << built.error();
    app_ = std::move(*built);
    if (options.ui_view) {
      auto ui = build_chrome_view(*app_);
      ASSERT_TRUE(ui.has_value()) << ui.error();
    }
  }

  App& app() { return *app_; }
  platform::fake::FakeWindow& window() { return *window_; }
  platform::fake::FakeWebViewHost& views() { return window_->fake_views(); }
  platform::fake::ViewRecord& ui_record() { return views().record(app_->chrome->id()); }

  // Every event posted since the last call.
  std::vector<AppEvent> posted() {
    std::vector<AppEvent> out;
    while (auto e = queue_->take()) out.push_back(std::move(*e));
    return out;
  }

  // Handles posted events as they arrive until the running import's thread
  // has reported and its result is in the App.
  void finish_import() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app_->imports.running && std::chrono::steady_clock::now() < deadline) {
      for (auto& e : posted()) handle_app_event(*app_, std::move(e));
      if (app_->imports.running) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app_->imports.running.has_value()) << "the import's thread never reported";
  }

  // The next message a tab's page posted; the test fires one first.
  AppEvent next_page_message() {
    auto event = page_receiver_->recv();
    EXPECT_TRUE(event.has_value());
    return event ? std::move(*event) : AppEvent{};
  }

  // Opens a tab on `url` and returns its id, which the tab's events carry.
  std::uint64_t open_tab(const std::string& url, bool is_private = false) {
    auto index = tabs::new_tab_full(*app_, url, true, false, false, is_private);
    EXPECT_TRUE(index.has_value());
    const Tab& tab = app_->tabs.list.at(*index);
    if (tab.webview) view_ids_[tab.id] = tab.webview->id();
    return tab.id;
  }

  // The engine's id of the web view a tab had when opened here.
  std::uint64_t view_id_of(std::uint64_t tab_id) { return tab_record(tab_id).id; }

  // The fake record of the web view a tab had when opened here (else its
  // current one); it outlives the view.
  platform::fake::ViewRecord& tab_record(std::uint64_t tab_id) {
    if (auto it = view_ids_.find(tab_id); it != view_ids_.end()) return views().record(it->second);
    for (const Tab& tab : app_->tabs.list)
      if (tab.id == tab_id && tab.webview) return views().record(tab.webview->id());
    ADD_FAILURE() << "no web view for tab " << tab_id;
    return ui_record();
  }

  platform::fake::FakeLoop loop;
  base::FakeClock clock;

 private:
  platform::fake::FakeWindow* window_ = nullptr;
  std::shared_ptr<EventQueue> queue_;
  std::optional<Receiver<AppEvent>> page_receiver_;
  std::unique_ptr<App> app_;
  std::map<std::uint64_t, std::uint64_t> view_ids_;
};

}  // namespace lumra::app::test
