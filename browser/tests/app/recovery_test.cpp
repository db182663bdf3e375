// Starts after an unclean exit, from the profile's own files: the saved
// session and the open workspace stay as they were until the user restores
// or dismisses the offered tabs, however often the program dies meanwhile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chrome/binding/command_handler.hpp"
#include "app/first_tabs.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app_fixture.hpp"
#include "storage/profile_paths.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> urls(const std::vector<storage::SessionTab>& tabs) {
  std::vector<std::string> out;
  for (const auto& t : tabs) out.push_back(t.url);
  return out;
}

class RecoveryTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    static int runs = 0;
    id_ = "rescue_" + std::to_string(++runs);
    dir_ = storage::profile_dir(id_);
    // The store is written for the running profile, as in the program.
    storage::set_current_profile_id(id_);
    fs::create_directories(dir_);
    for (int i = 0; i < 3; ++i) original_.push_back({.url = "https://kept.test/" + std::to_string(i)});
    ASSERT_TRUE(storage::save_session_file_in(dir_, id_, original_, 2).has_value());
    storage::Store store = storage::default_store();
    store.workspaces = {{.id = 1, .name = "Работа", .tabs = original_, .active = 2}};
    store.workspace_active = 1;
    ASSERT_NE(storage::save_profile_store(store, id_, storage::HistoryPlace::store_file), storage::SaveOutcome::failed);
  }

  // A start after an unclean exit, as the program makes it from the files.
  void unclean_start() {
    auto store = storage::read_store_file(dir_ / "store.json");
    ASSERT_TRUE(store.has_value());
    (void)storage::take_session_at_load(*store, dir_, id_);
    make_app({id_, std::move(*store)});
    open_first_tabs(app(), {}, crash_recovery_tabs(true, app().store), app().store.session_active);
  }

  std::vector<std::string> session_file() {
    auto file = storage::read_session_file(dir_, id_);
    return file ? urls(file->tabs) : std::vector<std::string>{};
  }
  std::vector<std::string> workspace_file() {
    auto store = storage::read_store_file(dir_ / "store.json");
    if (!store || store->workspaces.empty()) return {};
    return urls(store->workspaces[0].tabs);
  }
  void command(const std::string& text) { commands::handle_chrome_command(app(), text); }

  void TearDown() override { storage::set_current_profile_id("default"); }

  std::string id_;
  fs::path dir_;
  std::vector<storage::SessionTab> original_;
};

TEST_F(RecoveryTest, TwoUncleanStartsInARowStillOfferTheOriginalTabsAndRestoreOpensThem) {
  const auto kept = urls(original_);
  unclean_start();
  ASSERT_EQ(app().rescue.tabs.size(), 3u);
  // What this run does before the answer saves nothing over them.
  open_tab("https://new.test/");
  session::save_session(app());
  EXPECT_EQ(session_file(), kept);
  EXPECT_EQ(workspace_file(), kept);

  // Killed again before answering: the next start offers the same tabs.
  unclean_start();
  ASSERT_EQ(urls(app().rescue.tabs), kept);
  EXPECT_EQ(app().ui.open_panel, "recovered");

  command(R"({"cmd": "restoreSession"})");
  ASSERT_EQ(app().tabs.list.size(), 3u);
  EXPECT_EQ(app().tabs.list[2].url, "https://kept.test/2");
  EXPECT_FALSE(app().rescue.unanswered);
  // Answered: from now on the open tabs are saved again.
  EXPECT_EQ(session_file(), kept);
  open_tab("https://after.test/");
  EXPECT_EQ(session_file().back(), "https://after.test/");
  EXPECT_EQ(workspace_file().back(), "https://after.test/");
}

TEST_F(RecoveryTest, DismissingTheOfferSavesTheOpenTabs) {
  for (const std::string close : {R"({"cmd": "closePanel"})", R"({"cmd": "panel", "name": "history"})"}) {
    unclean_start();
    ASSERT_EQ(app().rescue.tabs.size(), 3u) << close;
    command(close);
    EXPECT_TRUE(app().rescue.tabs.empty()) << close;
    EXPECT_FALSE(app().rescue.unanswered) << close;
    EXPECT_EQ(session_file(), std::vector<std::string>{"lumra://newtab"}) << close;
    EXPECT_EQ(workspace_file(), std::vector<std::string>{"lumra://newtab"}) << close;
    // The next round starts from the kept files again.
    ASSERT_TRUE(storage::save_session_file_in(dir_, id_, original_, 2).has_value());
    auto store = storage::read_store_file(dir_ / "store.json");
    store->workspaces[0].tabs = original_;
    ASSERT_NE(storage::save_profile_store(*store, id_, storage::HistoryPlace::store_file), storage::SaveOutcome::failed);
  }
}

}  // namespace
}  // namespace lumra::app::test
