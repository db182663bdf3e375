/*
 * Drives the download list through the app's own entry points: engine reports go in as app events
 * and panel commands as JSON, and the tests then check the list, the tab's address, the status
 * text and the calls a fake desktop recorded. The restart tests build a second App within one
 * test, so what it lists was read back from the profile or came from store values the test handed
 * over. The saved list is deleted before each test, so an entry found after a restart was written
 * by that test.
 */
#include "app/ui_bridge/command_handler.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/session/binding/session_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/first_tabs.hpp"
#include "app/hub.hpp"
#include "app/state/view_model.hpp"
#include "app/window_events.hpp"
#include "platform/system/fake/fake_desktop_services.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;

class DownloadUiTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::error_code ec;
    // The error_code form does not throw, so a list that cannot be deleted does not end the test
    // here.
    fs::remove(list_file(), ec);
  }

  static fs::path list_file() { return storage::current_profile_dir() / "downloads.json"; }

  // The App with a fake desktop and a downloads folder of the test's own.
  void start() {
    // The App has to exist first, since the desktop and the folder are set on it. A test that
    // calls make_app() again later does not pass through here, so its second App has neither of
    // them from this function.
    make_app();
    auto desktop = std::make_unique<platform::system::fake::FakeDesktop>();
    // Borrowed: the App owns the fake after the move below, so this pointer is good only as long
    // as that App keeps it.
    desktop_ = desktop.get();
    app().system.desktop = std::move(desktop);
    app().downloads.folder = folder_.path();
  }

  // Handles the report at once, without a queue, so a test can check its effect on the next line.
  void report(DownloadEvent e) { handle_app_event(app(), DownloadUpdate{std::move(e)}); }
  void command(const std::string& json) { commands::handle_chrome_command(app(), json); }

  // Points into the list itself, so look the entry up again after a report or command that may add
  // or erase entries. Null means that no entry has this id.
  const DlEntry* entry(std::uint64_t id) {
    for (const DlEntry& d : app().downloads.list)
      if (d.id == id) return &d;
    return nullptr;
  }

  testing::TempDir folder_;
  platform::system::fake::FakeDesktop* desktop_ = nullptr;
};

TEST_F(DownloadUiTest, AFinishedDownloadIsListedAfterARestartAndNewIdsStartAboveIt) {
  start();
  // Taken from the runtime's counter as for a real download. A counter that began afresh in the
  // second App could hand out this id again, and two entries would then answer to one command.
  const std::uint64_t id = app().downloads.runtime->ids.take();
  const std::string path = (folder_.path() / "report.pdf").string();
  report(DownloadStarted{"http://127.0.0.1/report.pdf", path, id, 4});
  report(DownloadState{"progress", id, 50, 100, 1000});
  report(DownloadState{"completed", id, 100, 100, 0});

  make_app();  // a second run of the same profile
  const DlEntry* d = entry(id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "report.pdf");
  EXPECT_EQ(d->state, "completed");
  // 100 is the count of the last report. A 50 here would mean the list was saved at the progress
  // report and not again at completion.
  EXPECT_EQ(d->bytes, 100u);
  EXPECT_GT(app().downloads.runtime->ids.take(), id);
}

// Only the start is reported, so the entry is still unfinished when the second App takes over, and
// nothing in the new run carries that transfer on.
TEST_F(DownloadUiTest, ARunningDownloadIsNotListedAfterARestart) {
  start();
  report(DownloadStarted{"http://127.0.0.1/big.iso", (folder_.path() / "big.iso").string(), 9, 4});
  make_app();
  EXPECT_EQ(entry(9), nullptr);
}

// Nothing follows the last slash of the address, so it yields no file name and the entry gets a
// fixed word instead.
TEST_F(DownloadUiTest, AnAddressEndingInASlashStillNamesTheEntry) {
  start();
  report(DownloadStarted{"https://d.test/dir/", "", 3, 1});
  ASSERT_NE(entry(3), nullptr);
  EXPECT_EQ(entry(3)->name, "файл");
  EXPECT_NE(testing::read_file(list_file()).find("файл"), std::string::npos);
}

// Resuming a blocked entry does not continue it. The entry leaves the list, its address gets a
// one-time permission, and the tab loads that address again.
TEST_F(DownloadUiTest, AllowingABlockedDownloadOnceLoadsItAgainInTheActiveTab) {
  start();
  const std::uint64_t view = open_tab("https://site.test/");
  report(DownloadBlocked{"https://site.test/setup.exe", (folder_.path() / "setup.exe").string(), "опасный тип", 5, view});
  ASSERT_NE(entry(5), nullptr);
  EXPECT_EQ(entry(5)->state, "blocked");

  command(R"({"cmd":"download","id":5,"action":"resume"})");
  EXPECT_EQ(entry(5), nullptr);
  // The permission is kept under the full address, so it stands for this file and not for the
  // whole site.
  EXPECT_TRUE(app().downloads.runtime->allow_once.contains("https://site.test/setup.exe"));
  EXPECT_EQ(tab_record(view).loads.back(), "https://site.test/setup.exe");
}

// The program started on a file's address: the tab's load becomes the
// download, which finishes. The session must not send the next start to the
// same address, where the restored tab would download the file once more and
// closing the window would ask about that new download.
TEST_F(DownloadUiTest, ATabOpenedOnAFileDoesNotDownloadItAgainAfterARestart) {
  start();
  const std::string url = "http://127.0.0.1:8080/files/report.bin";
  const std::uint64_t tab = open_tab(url);
  report(DownloadStarted{url, (folder_.path() / "report.bin").string(), 1, tab});
  // The start report alone must move the tab off the file's address, because save_session below
  // records the tabs as they are then.
  EXPECT_NE(app().tabs.list.at(0).url, url);
  report(DownloadState{"progress", 1, 100, 250, 1000});
  report(DownloadState{"completed", 1, 250, 250, 0});
  // The completed report ends the only download, so closing has nothing left to ask about.
  EXPECT_FALSE(close_needs_confirmation(app()));
  session::save_session(app());

  // The store values are copied out before make_app replaces the App they are read from.
  AppOptions next;
  next.store.session = app().store.session;
  next.store.session_active = app().store.session_active;
  make_app(std::move(next));
  open_first_tabs(app(), {}, {}, 0);
  // One tab still comes back, only not at the file's address. The size is asserted first because
  // the lines below index the list.
  ASSERT_EQ(app().tabs.list.size(), 1u);
  EXPECT_NE(app().tabs.list[0].url, url);
  // The tab's address could look right while its view had been sent to the file, so the loads of
  // the view are checked as well.
  for (const auto& load : tab_record(app().tabs.list[0].id).loads) EXPECT_NE(load, url);
  EXPECT_FALSE(close_needs_confirmation(app()));
}

TEST_F(DownloadUiTest, AFileAddressLeavesTheTabOnThePageItShows) {
  start();
  const std::uint64_t tab = open_tab("https://site.test/page");
  // A link on the page: the tab's address stays the page's.
  report(DownloadStarted{"https://site.test/a.zip", (folder_.path() / "a.zip").string(), 2, tab});
  EXPECT_EQ(app().tabs.list.at(0).url, "https://site.test/page");
  // A blocked file the tab was sent to while its view kept the page: the
  // address goes back to the page.
  app().tabs.list.at(0).url = "https://site.test/setup.exe";
  // Set by hand together with the address, so the last check can show that the block also ends the
  // loading state. Otherwise the tab would go on looking busy with a load that is over.
  app().tabs.list.at(0).loading = true;
  report(DownloadBlocked{"https://site.test/setup.exe", (folder_.path() / "setup.exe").string(), "опасный тип", 3, tab});
  EXPECT_EQ(app().tabs.list.at(0).url, "https://site.test/page");
  EXPECT_FALSE(app().tabs.list.at(0).loading);
}

TEST_F(DownloadUiTest, PanelCommandsReachTheDesktop) {
  start();
  const fs::path file = folder_.path() / "a.txt";
  // The file has to exist on disk: the open action behaves differently without it, as the end of
  // this test shows.
  testing::write_file(file, "abc");
  report(DownloadStarted{"http://127.0.0.1/a.txt", file.string(), 2, 1});
  report(DownloadState{"completed", 2, 3, 3, 0});

  command(R"({"cmd":"download","id":2,"action":"open"})");
  command(R"({"cmd":"download","id":2,"action":"folder"})");
  command(R"({"cmd":"dlFolder"})");
  // Three commands leave two opened paths and one shown file: "open" opens the file, "dlFolder"
  // opens the downloads folder, and "folder" asks the desktop to show the file.
  ASSERT_EQ(desktop_->opened_paths.size(), 2u);
  EXPECT_EQ(desktop_->opened_paths[0], file);
  EXPECT_EQ(desktop_->opened_paths[1], folder_.path());
  ASSERT_EQ(desktop_->shown_files.size(), 1u);
  EXPECT_EQ(desktop_->shown_files[0], file);

  // A file removed since shows a status instead of opening nothing.
  fs::remove(file);
  command(R"({"cmd":"download","id":2,"action":"open"})");
  EXPECT_EQ(desktop_->opened_paths.size(), 2u);
  EXPECT_FALSE(app().status.empty());

  // Carries no id, as it acts on the list as a whole. The entry goes even though its file is
  // already gone from the disk.
  command(R"({"cmd":"download","action":"clear_done"})");
  EXPECT_TRUE(app().downloads.list.empty());
}

// An engine's download as the panel can drive it: pausable or not.
class EngineDownload final : public platform::DownloadControl {
 public:
  explicit EngineDownload(bool pausable) : pausable_(pausable) {}
  platform::Status cancel() override { return {}; }
  // Refuses from the same flag that can_pause() reports, so what the panel offers and what the
  // engine then does cannot disagree.
  platform::Status pause() override {
    if (!pausable_) return std::unexpected(platform::PlatformError::not_supported("pause"));
    return {};
  }
  // Shares pause()'s answer: a download that cannot be paused refuses to resume with the same
  // error.
  platform::Status resume() override { return pause(); }
  bool can_pause() const override { return pausable_; }
  platform::DownloadSnapshot snapshot() const override { return {}; }

 private:
  bool pausable_;
};

TEST_F(DownloadUiTest, PauseIsOfferedOnlyWhereTheEngineCanPauseAndOtherwiseSaysWhy) {
  start();
  for (const bool pausable : {false, true}) {
    SCOPED_TRACE(pausable);
    // A new id for each round, because the entry of the first round is still in the list during
    // the second.
    const std::uint64_t id = app().downloads.runtime->ids.take();
    report(DownloadStarted{"http://127.0.0.1/big.bin", (folder_.path() / "big.bin").string(), id, 1});
    report(DownloadState{"progress", id, 5, 100, 10});
    // The control is registered by hand under the entry's id. It has to be there before the view
    // model is built, since canPause is expected to follow it.
    app().downloads.runtime->live.insert(id, {std::make_shared<EngineDownload>(pausable), folder_.path() / "big.bin"});
    // The first round leaves its refusal text here, while the second expects an empty status.
    app().status.clear();

    const auto vm = state::build_ui_state(app(), app().bridge, {});
    const auto row = std::find_if(vm["downloads"].begin(), vm["downloads"].end(),
                                  [id](const auto& d) { return d["id"] == id; });
    // Asserted before the row is used, because dereferencing the end iterator would be undefined.
    ASSERT_NE(row, vm["downloads"].end());
    EXPECT_EQ((*row)["canPause"], pausable);

    // The id is spliced between two raw strings: for id 7 the command reads
    // {"cmd":"download","id":7,"action":"pause"}.
    command(R"({"cmd":"download","id":)" + std::to_string(id) + R"(,"action":"pause"})");
    // No report follows the command, so this state comes from the command itself. A refused pause
    // must leave "progress" as it was.
    EXPECT_EQ(entry(id)->state, pausable ? "paused" : "progress");
    EXPECT_EQ(app().status, pausable ? "" : "Пауза недоступна: движок не приостанавливает загрузку.");
  }
}

TEST_F(DownloadUiTest, OnlyTabViewsGetARouteAndItsReportsReachTheLoop) {
  start();
  const std::uint64_t plain = open_tab("https://a.test/");
  const std::uint64_t hidden = open_tab("https://b.test/", true);
  // The chrome's own view is not a tab, and the next id belongs to no view; both get an empty
  // result and not a default route.
  EXPECT_FALSE(download_ui::route_for_view(app(), app().chrome->id()).has_value());
  EXPECT_FALSE(download_ui::route_for_view(app(), 999999).has_value());

  // The lookup goes by view id while the route carries the tab's id, so the two must not be mixed
  // up.
  auto route = download_ui::route_for_view(app(), view_id_of(plain));
  ASSERT_TRUE(route.has_value());
  EXPECT_EQ(route->runtime, app().downloads.runtime);
  EXPECT_EQ(route->folder, folder_.path());
  EXPECT_EQ(route->context.tab, plain);
  EXPECT_FALSE(route->context.private_tab);
  EXPECT_TRUE(download_ui::route_for_view(app(), view_id_of(hidden))->context.private_tab);

  // The guard setting is read through the shared cell at each download.
  app().tabs.cells.download_guard->store(false);
  EXPECT_FALSE(route->context.guard->load());

  (void)posted();
  // Earlier events were just taken away, so the single one found below can only be this report.
  route->context.send(DownloadStarted{"http://127.0.0.1/x", "/tmp/x", 1, plain});
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  const auto* update = std::get_if<DownloadUpdate>(&events[0]);
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(std::holds_alternative<DownloadStarted>(update->event));
}

}  // namespace
}  // namespace lumra::app::test
