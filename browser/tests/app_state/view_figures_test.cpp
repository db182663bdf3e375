// The task manager's figures and the tab members of the view model come
// from the process figures and the tab records, as the UI page receives
// them.

#include <chrono>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/hub.hpp"
#include "app/startup_time.hpp"
#include "app_state/state_fixture.hpp"
#include "platform/system/fake/fake_machine.hpp"

namespace lumra::app::test {
namespace {

using platform::system::ProcessUsage;
using platform::system::fake::FakeFigures;

constexpr std::uint64_t kMiB = 1048576;

class ViewFigures : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    auto figures = std::make_unique<FakeFigures>();
    figures_ = figures.get();
    AppOptions options;
    options.system.figures = std::move(figures);
    make_app(std::move(options));
  }

  // Opens a tab whose page is rendered by process `pid`, as the engine tells
  // once the first load commits.
  std::uint64_t open_rendered_tab(const std::string& url, int pid) {
    const auto id = open_tab(url);
    tab_record(id).process_id = pid;
    views().fire_load(tab_record(id).id, platform::LoadStage::started, url);
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
    return id;
  }

  nlohmann::json pushed() {
    chrome::sync_chrome_ui(app());
    return last_render();
  }

  FakeFigures* figures_ = nullptr;
};

TEST_F(ViewFigures, TaskManagerCountsEveryProcessOnceWithItsShareOfTheProcessors) {
  const int own = FakeFigures::kOwnPid;
  // The system lists our own process again among the engine's: it is one process.
  figures_->set_children({2001, own, 2002, 2003});
  figures_->set_processors(4);
  figures_->set_usage(own, {100 * kMiB, 10'000'000});
  figures_->set_usage(2001, {50 * kMiB, 20'000'000});
  figures_->set_usage(2002, {30 * kMiB, 5'000'000});  // 2003 cannot be read
  const auto tab = open_rendered_tab("https://t.test/", 2002);
  tabs::sample_process_metrics(app());

  // Two seconds later, 1.6 s of processor time more in all, 0.4 s of it the tab's.
  clock.advance(std::chrono::seconds(2));
  figures_->set_usage(own, {100 * kMiB, 18'000'000});
  figures_->set_usage(2001, {50 * kMiB, 24'000'000});
  figures_->set_usage(2002, {30 * kMiB, 9'000'000});
  tabs::sample_process_metrics(app());

  const auto vm = pushed();
  EXPECT_EQ(vm["ram"], 180.0);
  EXPECT_EQ(vm["procs"], 3);
  EXPECT_EQ(vm["cpu"], 20.0);
  ASSERT_EQ(vm["tasks"].size(), 1u);
  const auto& row = vm["tasks"][0];
  EXPECT_EQ(row["id"], tab);
  EXPECT_EQ(row["pid"], 2002);
  EXPECT_EQ(row["mb"], 30.0);
  EXPECT_EQ(row["cpu"], 5.0);
  EXPECT_EQ(vm["tabs"][0]["cpu"], 5.0);
  // The service rows: engine processes that render no tab, the unreadable one with 0.
  EXPECT_EQ(vm["processes"], nlohmann::json::parse(R"([{"kind":"other","mb":50.0,"pid":2001},{"kind":"other","mb":0.0,"pid":2003}])"));
}

// The task manager says what each service process is, so it can tell the
// user why that row has no end button.
TEST_F(ViewFigures, ServiceRowsSayWhatEachProcessIs) {
  figures_->set_children({3001, 3002, 3003, 3004, 3005, 3006});
  const struct {
    int pid;
    const char* image;
    const char* kind;  // nullptr: renders a tab, no row
  } cases[] = {
      {3001, "webkitnetworkprocess", "network"},
      {3002, "webkitwebprocess", nullptr},  // the tab's
      {3003, "webkitwebprocess", "ui"},     // the UI page's
      {3004, "webkitwebprocess", "web"},    // a page process of no tab
      {3005, "webkitwebprocess", "pane"},   // the split view's right page
      {3006, "tor", "other"},
  };
  for (const auto& c : cases) figures_->set_image_name(c.pid, c.image);
  const auto tab = open_rendered_tab("https://s.test/", 3002);
  ui_record().process_id = 3003;
  Tab& t = *find_tab(app(), tab);
  t.right_pane = RightPane{.url = "https://right.test/"};
  t.right_pane->webview = std::move(*views().create_view({}, {}));
  views().record(t.right_pane->webview->id()).process_id = 3005;

  tabs::sample_process_metrics(app());
  const auto rows = pushed()["processes"];
  nlohmann::json want = nlohmann::json::array();
  for (const auto& c : cases)
    if (c.kind) want.push_back({{"pid", c.pid}, {"mb", 0.0}, {"kind", c.kind}});
  EXPECT_EQ(rows, want);
}

TEST_F(ViewFigures, ABusyIntervalIsCappedAndATabThatSleepsShowsNothing) {
  figures_->set_children({2001});
  figures_->set_processors(1);
  figures_->set_usage(2001, {10 * kMiB, 1});
  const auto tab = open_rendered_tab("https://s.test/", 2001);
  tabs::sample_process_metrics(app());
  clock.advance(std::chrono::seconds(1));
  figures_->set_usage(2001, {10 * kMiB, 40'000'000});  // four seconds in one: several cores
  tabs::sample_process_metrics(app());
  auto vm = pushed();
  EXPECT_EQ(vm["cpu"], 100.0);
  EXPECT_EQ(vm["tasks"][0]["cpu"], 100.0);

  find_tab(app(), tab)->webview.reset();
  clock.advance(std::chrono::seconds(1));
  tabs::sample_process_metrics(app());
  vm = pushed();
  EXPECT_EQ(vm["tasks"][0]["mb"], 0.0);
  EXPECT_EQ(vm["tasks"][0]["cpu"], 0.0);
  EXPECT_EQ(vm["tasks"][0]["pid"], 0);
}

TEST_F(ViewFigures, TabMembersFollowTheTabRecords) {
  const auto plain = open_tab("https://m.test/");
  Tab& t = *find_tab(app(), plain);
  t.muted = true;
  t.right_pane = RightPane{.url = "https://right.test/", .title = "Right"};
  t.split_ratio = 0.3;
  t.split_flipped = true;
  auto vm = pushed();
  EXPECT_EQ(vm["muted"], true) << "the active tab is muted";
  const auto& shown = vm["tabs"][0];
  EXPECT_EQ(shown["muted"], true);
  EXPECT_EQ(shown["split"], nlohmann::json::parse(R"({"favicon":"","flipped":true,"loading":false,
                                                      "ratio":0.3,"title":"Right","url":"https://right.test/"})"));

  // A private tab closed from the tab strip keeps its mark in the closed list.
  const auto secret = open_tab("https://private.test/", true);
  handle_app_event(app(), ChromeIpc{R"({"cmd":"closeTab","id":)" + std::to_string(secret) + "}"});
  vm = pushed();
  ASSERT_FALSE(vm["closedTabs"].empty());
  EXPECT_EQ(vm["closedTabs"][0]["url"], "https://private.test/");
  EXPECT_EQ(vm["closedTabs"][0]["incognito"], true);
}

TEST_F(ViewFigures, StartUpTimeIsTheMeasuredOne) {
  EXPECT_EQ(pushed()["startupMs"], 0) << "before start-up has ended";
  app().trace.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500);
  const auto ms = note_startup_done(app());
  EXPECT_GE(ms, 1500u);
  EXPECT_EQ(pushed()["startupMs"], ms);
}

}  // namespace
}  // namespace lumra::app::test
