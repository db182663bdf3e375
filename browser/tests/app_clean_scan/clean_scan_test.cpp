// Opening the clean panel measures the web views' data on a worker and
// shows the size when the worker reports.
#include "app/clean_scan/clean_scan.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

using CleanScan = test::AppFixture;

TEST_F(CleanScan, OpeningThePanelMeasuresOnceAndShowsTheSize) {
  make_app();
  const auto webview = storage::current_profile_dir() / "webview";
  std::filesystem::create_directories(webview / "sub");
  testing::write_file(webview / "sub" / "f.bin", std::string(4321, 'f'));

  commands::handle_chrome_command(app(), R"({"cmd": "panel", "name": "clean"})");
  EXPECT_TRUE(app().protection.webview_size_busy);
  // A second opening while it runs starts no second worker.
  clean_scan::start_clean_scan(app());

  std::vector<AppEvent> events;
  for (int i = 0; i < 600 && events.empty(); ++i) {
    for (AppEvent& e : posted())
      if (std::holds_alternative<WebviewDataSize>(e)) events.push_back(std::move(e));
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GE(std::get<WebviewDataSize>(events[0]).bytes, 4321u);
  EXPECT_TRUE(apply_worker_result(app(), events[0]));
  EXPECT_FALSE(app().protection.webview_size_busy);
  EXPECT_EQ(app().protection.webview_data_size, std::get<WebviewDataSize>(events[0]).bytes);
}

}  // namespace
}  // namespace lumra::app
