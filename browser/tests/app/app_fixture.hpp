#pragma once

// An App on the fake backend: a fake loop and window, an event queue whose
// posts the test reads back, a fake clock, and a data folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/events/event_queue.hpp"
#include "app/tabs_seams.hpp"
#include "base/clock.hpp"
#include "base/env_config.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"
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
};

class AppFixture : public ::testing::Test {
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
    in.start_workers = false;
    in.clock = &clock;
    auto built = app_new(std::move(in));
    ASSERT_TRUE(built.has_value()) << built.error();
    app_ = std::move(*built);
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

  // Opens a tab on `url` and returns its web view id.
  std::uint64_t open_tab(const std::string& url, bool is_private = false) {
    auto index = tabs::new_tab_full(*app_, url, true, false, false, is_private);
    EXPECT_TRUE(index.has_value());
    return app_->tabs.list.at(*index).view_id;
  }

  platform::fake::FakeLoop loop;
  base::FakeClock clock;

 private:
  platform::fake::FakeWindow* window_ = nullptr;
  std::shared_ptr<EventQueue> queue_;
  std::optional<Receiver<AppEvent>> page_receiver_;
  std::unique_ptr<App> app_;
};

}  // namespace lumra::app::test
