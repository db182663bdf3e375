// Starts after an unclean exit, from the profile's own files: the tabs the
// exit left wait in their own file and in their workspace until the user
// restores or declines them, however often the program dies meanwhile,
// while the run's own tabs are saved as usual.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui_bridge/command_handler.hpp"
#include "app/first_tabs.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app_fixture.hpp"
#include "storage/profile_paths.hpp"
#include "storage/recovery_file.hpp"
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

  // A start as the program makes it from the files.
  void start(bool unclean, const std::vector<std::string>& addresses = {}) {
    auto store = storage::read_store_file(dir_ / "store.json");
    ASSERT_TRUE(store.has_value());
    (void)storage::take_session_at_load(*store, dir_, id_);
    make_app({id_, std::move(*store)});
    open_first_tabs(app(), addresses, crash_recovery_tabs(unclean, app().store), app().store.session_active);
  }
  void unclean_start() { start(true); }
  std::vector<std::string> open_urls() {
    std::vector<std::string> out;
    for (const auto& t : app().tabs.list) out.push_back(t.url);
    return out;
  }
  std::vector<std::string> kept_file() {
    auto file = storage::read_recovery_file(dir_);
    return file ? urls(file->tabs) : std::vector<std::string>{};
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

TEST_F(RecoveryTest, TheRunSavesItsOwnTabsAndASecondUncleanExitOffersBothRuns) {
  const auto kept = urls(original_);
  unclean_start();
  ASSERT_EQ(urls(app().rescue.tabs), kept);
  EXPECT_EQ(kept_file(), kept);
  // What this run does before the answer is saved as usual, beside the
  // kept tabs; the workspace they were open in keeps them.
  open_tab("https://new.test/");
  EXPECT_EQ(session_file(), (std::vector<std::string>{"lumra://newtab", "https://new.test/"}));
  EXPECT_EQ(workspace_file(), kept);

  // Killed again before answering: the next start offers both runs' tabs,
  // but not the blank page that run began with.
  unclean_start();
  auto both = kept;
  both.push_back("https://new.test/");
  ASSERT_EQ(urls(app().rescue.tabs), both);
  EXPECT_EQ(app().ui.open_panel, "recovered");

  command(R"({"cmd": "restoreSession"})");
  EXPECT_EQ(open_urls(), both);
  EXPECT_FALSE(app().rescue.unanswered);
  EXPECT_EQ(kept_file(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir_ / storage::kRecoveryFileName));
  EXPECT_EQ(session_file(), both);
  open_tab("https://after.test/");
  EXPECT_EQ(session_file().back(), "https://after.test/");
  EXPECT_EQ(workspace_file().back(), "https://after.test/");
}

TEST_F(RecoveryTest, HidingTheOfferIsNoAnswerAndNotNeededKeepsTheWorkspace) {
  const auto kept = urls(original_);
  unclean_start();
  // A new tab, the menu, another panel, the panel's cross: each hides the
  // offer, none gives its tabs up.
  for (const std::string hide : {R"({"cmd": "newTab"})", R"({"cmd": "panel", "name": "menu"})",
                                 R"({"cmd": "panel", "name": "history"})", R"({"cmd": "closePanel"})"}) {
    // Reached again from the menu after each.
    if (app().ui.open_panel != "recovered") command(R"({"cmd": "panel", "name": "recovered"})");
    ASSERT_EQ(app().ui.open_panel, "recovered") << hide;
    command(hide);
    EXPECT_NE(app().ui.open_panel, "recovered") << hide;
    EXPECT_TRUE(app().rescue.unanswered) << hide;
    EXPECT_EQ(urls(app().rescue.tabs), kept) << hide;
    EXPECT_EQ(kept_file(), kept) << hide;
    EXPECT_EQ(workspace_file(), kept) << hide;
  }
  // An orderly end without an answer: the next start offers them again
  // and restores the run's own session beside the offer.
  const auto ran = session_file();
  start(false);
  EXPECT_EQ(urls(app().rescue.tabs), kept);
  EXPECT_EQ(app().ui.open_panel, "recovered");
  EXPECT_EQ(open_urls(), ran);

  // "Не нужно": the tabs are not opened, the workspace keeps them and is
  // closed, so the open tabs are not saved into it.
  command(R"({"cmd": "dismissRecovery"})");
  EXPECT_FALSE(app().rescue.unanswered);
  EXPECT_TRUE(app().rescue.tabs.empty());
  EXPECT_FALSE(fs::exists(dir_ / storage::kRecoveryFileName));
  EXPECT_EQ(app().status, "Вкладки прошлого запуска остались в пространстве «Работа».");
  EXPECT_FALSE(app().store.workspace_active);
  open_tab("https://later.test/");
  EXPECT_EQ(workspace_file(), kept);
  EXPECT_EQ(session_file().back(), "https://later.test/");
  start(true);
  ASSERT_TRUE(storage::read_recovery_file(dir_));
  EXPECT_EQ(storage::read_recovery_file(dir_)->workspace, std::nullopt);
}

TEST_F(RecoveryTest, AnAddressAtStartJoinsTheSavedTabs) {
  auto expected = urls(original_);
  expected.push_back("https://given.test/");
  start(false, {"https://given.test/"});
  EXPECT_EQ(open_urls(), expected);
  EXPECT_EQ(app().tabs.active, 3u);
  EXPECT_EQ(session_file(), expected);
  EXPECT_EQ(workspace_file(), expected);
}

}  // namespace
}  // namespace lumra::app::test
