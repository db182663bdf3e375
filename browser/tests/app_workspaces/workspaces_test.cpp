#include "app/workspaces/workspaces.hpp"

#include <string>
#include <vector>

#include "app/tabs/activate.hpp"
#include "app/tabs/retire.hpp"
#include "app/workspaces/names.hpp"
#include "app/session/session.hpp"
#include "app_tabs/tabs_fixture.hpp"
#include "storage/session_file.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::workspaces {
namespace {

using Urls = std::vector<std::string>;

storage::SessionTab entry(std::string url, bool pinned = false) {
  storage::SessionTab s;
  s.url = std::move(url);
  s.title = "T " + s.url;
  s.pinned = pinned;
  return s;
}

class Workspaces : public tabs::test::TabsFixture {
 protected:
  // Session saves write the profile's session file and the open workspace,
  // as the program's do.
  Workspaces() {
    host->on_save = [this] {
      session::SessionPlace place{store, profile.path(), "default", {}};
      session::save_session(state, place);
    };
  }

  SpaceContext ctx() {
    return SpaceContext{tabs(), store, [this] { ++store_saves; }};
  }
  Urls urls() const {
    Urls out;
    for (const auto& t : state.list) out.push_back(t.url);
    return out;
  }
  const storage::Workspace& space(std::uint64_t id) const {
    for (const auto& w : store.workspaces)
      if (w.id == id) return w;
    throw std::runtime_error("no workspace");
  }

  testing::TempDir profile;
  storage::Store store{};
  int store_saves = 0;
};

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(WorkspaceNames, CleaningAndSetNameMatching) {
  struct Case {
    std::string typed;
    std::optional<std::string> clean;
  };
  // The cut counts characters, not bytes: forty Cyrillic letters are eighty bytes.
  for (const Case& c : {Case{repeat("x", 40) + "y", repeat("x", 40)}, Case{repeat("ж", 41), repeat("ж", 40)},
                        Case{"   \t ", std::nullopt}, Case{"", std::nullopt}, Case{" \u00a0Работа  ", "Работа"}}) {
    EXPECT_EQ(clean_name(c.typed), c.clean) << c.typed;
  }
  struct Match {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Match& m : {Match{"Work", "wORK", true}, Match{"Работа", "работа", false}, Match{"Работа", "Работа", true},
                         Match{"Read later", "Read  later", false}}) {
    EXPECT_EQ(same_set_name(m.a, m.b), m.same) << m.a << " / " << m.b;
  }
}

TEST_F(Workspaces, CreatingTakesTheOpenTabsAndOpensTheWorkspace) {
  (void)open("https://a.test/");
  (void)open("https://p.test/", true, true);  // private: never part of a workspace
  (void)open("https://b.test/");
  struct Case {
    std::string name, icon, stored_icon;
    std::optional<std::string> status;
  };
  for (const Case& c : {Case{"  Работа ", "work", "work", "Пространство «Работа» создано из текущих вкладок."},
                        Case{"Игры", "rocket", "star", "Пространство «Игры» создано из текущих вкладок."},
                        Case{"   ", "star", "", "Дай пространству название."}}) {
    SCOPED_TRACE(c.name);
    auto x = ctx();
    const std::size_t before = store.workspaces.size();
    create_workspace(x, c.name, c.icon);
    EXPECT_EQ(host->status, c.status);
    if (c.stored_icon.empty()) {
      EXPECT_EQ(store.workspaces.size(), before);
      continue;
    }
    const storage::Workspace& made = store.workspaces.back();
    EXPECT_EQ(made.icon, c.stored_icon);
    EXPECT_EQ(store.workspace_active, made.id);
    ASSERT_EQ(made.tabs.size(), 2u);
    EXPECT_EQ(made.tabs[1].url, "https://b.test/");
    EXPECT_EQ(made.active, 1u);
  }
  EXPECT_EQ(store.workspaces[0].id, 1u);
  EXPECT_EQ(store.workspaces[1].id, 2u);
  EXPECT_EQ(state.list.size(), 3u);  // the open tabs stay as they are
  // The largest id deleted, the next new workspace takes it again.
  auto x = ctx();
  delete_workspace(x, 2);
  EXPECT_FALSE(store.workspace_active);
  EXPECT_EQ(host->status, "Рабочее пространство удалено. Вкладки остались открытыми.");
  create_workspace(x, "Снова", "home");
  EXPECT_EQ(store.workspaces.back().id, 2u);
}

TEST_F(Workspaces, OpeningSwapsTheTabsWithoutATrace) {
  const std::uint64_t a = open("https://a.test/");
  {
    auto x = ctx();
    create_workspace(x, "Один", "star");
  }
  state.closed_tabs.push_back({"https://gone.test/", "Gone", "", std::nullopt, false});
  storage::Workspace other{.id = 7, .name = "Два", .icon = "game"};
  other.tabs = {entry("https://c.test/"), entry("https://d.test/"), entry("https://pin.test/", true)};
  other.tabs[1].split_url = "https://side.test/";
  other.tabs[1].split_ratio = 0.99;
  other.active = 9;  // past the end: the last tab
  store.workspaces.push_back(other);
  // A tab opened after creation is saved into the open workspace first.
  (void)open("https://b.test/");
  const std::uint64_t old_view = find_tab(state, a)->webview->id();
  state.layout.page_fullscreen_tab = a;
  host->closing.clear();

  auto x = ctx();
  open_workspace(x, 7);
  EXPECT_EQ(space(1).tabs.size(), 2u);
  EXPECT_EQ(space(1).tabs[1].url, "https://b.test/");
  EXPECT_EQ(urls(), (Urls{"https://pin.test/", "https://c.test/", "https://d.test/"}));
  EXPECT_EQ(state.active, 2u);
  EXPECT_TRUE(state.list[2].webview);    // the active one is woken
  EXPECT_FALSE(state.list[1].webview);   // the others sleep
  ASSERT_TRUE(state.list[2].right_pane);
  EXPECT_EQ(state.list[2].split_ratio, 0.95);
  EXPECT_TRUE(state.closed_tabs.empty());
  EXPECT_EQ(store.workspace_active, 7u);
  EXPECT_EQ(host->status, "Открыто пространство «Два».");
  // The switch is in the session file at once: a kill right after it must
  // not bring the other workspace's tabs back into this one.
  const auto saved = storage::read_session_file(profile.path(), "default");
  ASSERT_TRUE(saved);
  Urls saved_urls;
  for (const auto& e : saved->tabs) saved_urls.push_back(e.url);
  EXPECT_EQ(saved_urls, urls());
  EXPECT_EQ(saved->active, 2u);
  // Closed like tabs are closed: other features forget them, the views wait
  // in the retire queue instead of being destroyed inside a callback.
  EXPECT_EQ(host->closing.size(), 2u);
  EXPECT_FALSE(state.layout.page_fullscreen_tab);
  EXPECT_FALSE(views().record(old_view).visible);
  EXPECT_TRUE(views().record(old_view).alive);
  clock.advance(std::chrono::milliseconds(500));
  tabs::Tabs t = tabs();
  tabs::drain_retired(t);
  EXPECT_FALSE(views().record(old_view).alive);

  // The open one again only says so.
  open_workspace(x, 7);
  EXPECT_EQ(host->status, "Это пространство уже открыто.");
  EXPECT_EQ(state.list.size(), 3u);
}

TEST_F(Workspaces, AnEmptyWorkspaceOpensOnANewTabPage) {
  (void)open("https://a.test/");
  store.workspaces.push_back({.id = 3, .name = "Пусто", .icon = "star"});
  auto x = ctx();
  open_workspace(x, 3);
  ASSERT_EQ(state.list.size(), 1u);
  EXPECT_EQ(state.list[0].url, tabs::kNewTabUrl);
  open_workspace(x, 42);  // unknown: the open tabs are saved, nothing else
  EXPECT_EQ(state.list.size(), 1u);
}

TEST_F(Workspaces, SavingRenamingAndTheIconCycle) {
  auto x = ctx();
  save_workspace(x);
  EXPECT_EQ(host->status, "Сначала открой рабочее пространство.");
  (void)open("https://a.test/");
  create_workspace(x, "Учёба", "study");
  (void)open("https://b.test/");
  save_workspace(x);
  EXPECT_EQ(space(1).tabs.size(), 2u);
  EXPECT_EQ(space(1).active, 1u);
  EXPECT_EQ(host->status, "Пространство «Учёба» сохранено.");

  host->status.clear();
  rename_workspace(x, 1, "   ");
  EXPECT_EQ(space(1).name, "Учёба");
  rename_workspace(x, 1, " Курсы ");
  EXPECT_EQ(space(1).name, "Курсы");
  EXPECT_EQ(host->status, "");

  struct Step {
    const char* from;
    const char* to;
  };
  for (const Step& s : {Step{"star", "work"}, Step{"work", "study"}, Step{"study", "game"}, Step{"game", "home"},
                        Step{"home", "globe"}, Step{"globe", "star"}, Step{"rocket", "work"}}) {
    EXPECT_EQ(next_workspace_icon(s.from), s.to);
  }
  const std::string start = space(1).icon;
  for (int i = 0; i < 6; ++i) set_workspace_icon(x, 1);
  EXPECT_EQ(space(1).icon, start);
}

}  // namespace
}  // namespace lumra::app::workspaces
