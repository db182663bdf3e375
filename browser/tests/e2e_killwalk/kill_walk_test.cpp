// Twenty kills at random moments while tabs open, a setting changes, a
// workspace is made and switched to, a backup is imported and a userscript
// is installed; after each, the next start must hold everything but the one
// change in flight, checked file by file: the store, the session and the
// databases read and hold every change made before the kill, a backup is in
// all of them or in none, a script's file and its row agree, nothing is set
// aside as damaged, and the recovery panel brings the tabs back.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/sqlite.hpp"
#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What one backup file brings: a bookmark, a run of history, a workspace
// and a saved tab set, each named after its round.
struct BackupMarks {
  int round = 0;
  [[nodiscard]] std::string host() const { return "https://kopiya-" + std::to_string(round) + ".test/"; }
  [[nodiscard]] std::string space() const { return "Копия " + std::to_string(round); }
  [[nodiscard]] std::string set() const { return "Набор " + std::to_string(round); }
  static constexpr int kHistory = 300;
};

// What of a backup a start found: every part, or how many of its four.
struct BackupFound {
  bool bookmark = false;
  int history = 0;
  bool space = false;
  bool set = false;
  [[nodiscard]] bool whole() const { return bookmark && history == BackupMarks::kHistory && space && set; }
  [[nodiscard]] bool none() const { return !bookmark && history == 0 && !space && !set; }
};

class KillWalk : public UiSession {
 protected:
  json read_json(const fs::path& path) {
    if (!fs::exists(path)) return json();
    return json::parse(testing::read_file(path), nullptr, false);
  }
  std::vector<std::string> session_urls(const json& s) {
    std::vector<std::string> out;
    for (const json& tab : s["tabs"]) out.push_back(tab["url"].get<std::string>());
    return out;
  }
  // Files a load set aside as damaged: a kill never leaves one, since
  // every file is replaced whole. (The running program's own writes make
  // short-lived temporary files, so those are not counted here.)
  std::vector<std::string> damaged() {
    std::vector<std::string> out;
    for (const fs::path& folder : {data(), data() / "userscripts"}) {
      if (!fs::exists(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".broken") != std::string::npos) out.push_back(name);
      }
    }
    return out;
  }
  // The first text column of every row a query gives, from a database the
  // running program holds open.
  static std::vector<std::string> column(const fs::path& path, const std::string& sql) {
    std::vector<std::string> out;
    auto db = base::Database::open(path, base::sqlite_open::read_only);
    if (!db) {
      ADD_FAILURE() << path << ": " << db.error();
      return out;
    }
    auto st = db->prepare(sql);
    if (!st) {
      ADD_FAILURE() << sql << ": " << st.error();
      return out;
    }
    while (true) {
      auto row = st->step();
      if (!row) ADD_FAILURE() << sql << ": " << row.error();
      if (!row || !*row) break;
      std::string line;
      for (int c = 0; c < st->column_count(); ++c) line += (c ? "|" : "") + st->column_text(c);
      out.push_back(line);
    }
    return out;
  }

  static std::string backup_file_text(const BackupMarks& m, std::uint64_t now) {
    json history = json::array();
    for (int i = 0; i < BackupMarks::kHistory; ++i) {
      history.push_back({{"url", m.host() + "h" + std::to_string(i)}, {"title", "Запись " + std::to_string(i)},
                         {"ts", now - BackupMarks::kHistory + i}});
    }
    const json tabs = json::array({{{"url", m.host() + "a"}, {"title", "A"}}, {{"url", m.host() + "b"}, {"title", "B"}}});
    return json{{"app", "LUMRA"},
                {"version", 3},
                {"created", now},
                {"bookmarks", json::array({{{"url", m.host()}, {"title", "Закладка " + std::to_string(m.round)}}})},
                {"settings", nullptr},
                {"history", history},
                {"session", nullptr},
                {"workspaces", json::array({{{"id", 1}, {"name", m.space()}, {"icon", ""}, {"tabs", tabs}, {"active", 0}}})},
                {"saved_sets", json::array({{{"name", m.set()}, {"tabs", tabs}, {"created", now}}})}}
        .dump(2);
  }

  BackupFound find_backup(const BackupMarks& m, const json& store) {
    BackupFound found;
    const auto bookmarks = column(data() / "lumra.db", "SELECT url FROM bookmarks");
    found.bookmark = std::ranges::find(bookmarks, m.host()) != bookmarks.end();
    for (const std::string& url : column(data() / "lumra.db", "SELECT url FROM history")) {
      if (url.starts_with(m.host() + "h")) ++found.history;
    }
    for (const json& w : store["workspaces"]) {
      if (w["name"] == m.space()) found.space = w["tabs"].size() == 2;
    }
    for (const json& s : store["saved_sets"]) {
      if (s["name"] == m.set()) found.set = s["tabs"].size() == 2;
    }
    return found;
  }

  // The backup panel from the menu, "Импортировать…", and the file picked
  // in the system's open dialog.
  void import_backup(testing::LumraProcess& p, const fs::path& file) {
    ASSERT_TRUE(press(p, testid("menu")));
    ASSERT_TRUE(wait_ui(p, shown(testid("menu-backup"))));
    ASSERT_TRUE(press(p, testid("menu-backup")));
    ASSERT_TRUE(eventually(p, [](const json& s) { return s["open_panel"] == "backup"; }));
    ASSERT_TRUE(wait_ui(p, shown(testid("backup-import"))));
    ASSERT_TRUE(press(p, testid("backup-import")));
    answer_file_dialog("Открыть резервную копию LUMRA", file, true);
  }

  // The script's address typed into the active tab, and the install page's
  // button pressed once it offers the script.
  void install_script(testing::LumraProcess& p, const std::string& url) {
    // The restored page is on the screen, as a person waits for it.
    const std::string shown_url = active_tab(wait_state(p, [](const json& s) { return active_tab(s)["loading"] == false; }))["url"];
    const std::string page = shown_url.starts_with("http") ? "&&location.href===" + json(shown_url).dump() : "";
    ASSERT_TRUE(wait_tab(p, "document.readyState==='complete'" + page));
    type_address(p, url);
    ASSERT_TRUE(eventually(p, [](const json& s) { return active_tab(s)["url"] == "lumra://userscript"; }));
    ASSERT_TRUE(wait_tab(p, "!!document.getElementById('go')&&document.title==='Установка скрипта'"))
        << tab(p, "document.body.innerText");
    ASSERT_TRUE(press_in_tab(p, "#go"));
  }
};

TEST_F(KillWalk, TwentyKillsLoseNothingButTheChangeInFlight) {
  LocalSite site;
  for (int i = 0; i < 20; ++i) site.page("p" + std::to_string(i), "Страница " + std::to_string(i), "<h1>" + std::to_string(i) + "</h1>");
  std::map<std::string, int> script_round;  // each script's code, by the round that installs it
  for (int round = 4; round < 20; round += 5) {
    const std::string code = "// ==UserScript==\n// @name Метка " + std::to_string(round) +
                             "\n// @namespace killwalk\n// @version 1.0\n// @match " + site.url("p0") +
                             "\n// @grant none\n// ==/UserScript==\ndocument.documentElement.dataset.mark" +
                             std::to_string(round) + " = '1';\n";
    site.document("s" + std::to_string(round) + ".user.js", code);
    script_round[code] = round;
  }
  testing::TempDir files;
  std::mt19937 random(45);
  std::set<std::string> tabs;            // every tab whose opening was seen saved
  std::uint32_t freeze = 5;              // the setting as last seen saved
  std::set<std::string> spaces;          // workspaces seen saved
  std::vector<BackupMarks> backups;      // backups seen applied whole
  std::set<int> scripts;                 // scripts seen installed
  std::map<std::string, std::string> seeded;  // the scripts a first start puts in, by file name
  std::optional<std::string> tab_in_flight;
  std::optional<std::uint32_t> freeze_in_flight;
  std::optional<std::string> space_in_flight;
  std::optional<BackupMarks> backup_in_flight;
  std::optional<int> script_in_flight;

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto p = start();
    // Answer the recovery question the way a user does; the panel shows
    // after every kill but the first start's.
    if (round > 0) {
      ASSERT_TRUE(wait_ui(*p, shown(testid("recovered"))));
      ASSERT_TRUE(press(*p, testid("recover-restore")));
      ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] != "recovered"; }));
    }
    // Only this start's own saves may be in flight now; wait for the answer's.
    json session;
    for (int i = 0; i < 400; ++i) {
      session = read_json(data() / "session.json");
      if (session.is_object() && session.contains("tabs")) {
        const auto urls = session_urls(session);
        if (std::all_of(tabs.begin(), tabs.end(), [&](const std::string& u) {
              return std::find(urls.begin(), urls.end(), u) != urls.end();
            }))
          break;
      }
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(session.is_object()) << "session.json does not read";
    const auto urls = session_urls(session);
    for (const std::string& u : tabs) EXPECT_NE(std::find(urls.begin(), urls.end(), u), urls.end()) << u;
    if (tab_in_flight && std::find(urls.begin(), urls.end(), *tab_in_flight) != urls.end()) tabs.insert(*tab_in_flight);

    const json store = read_json(data() / "store.json");
    ASSERT_TRUE(store.is_object() && store["settings"].is_object()) << "store.json does not read";
    const auto saved_freeze = store["settings"]["freeze_minutes"].get<std::uint32_t>();
    EXPECT_TRUE(saved_freeze == freeze || (freeze_in_flight && saved_freeze == *freeze_in_flight)) << saved_freeze;
    freeze = saved_freeze;
    std::set<std::string> saved_spaces;
    for (const json& w : store["workspaces"]) saved_spaces.insert(w["name"].get<std::string>());
    for (const std::string& name : spaces) EXPECT_TRUE(saved_spaces.contains(name)) << name;
    if (space_in_flight && saved_spaces.contains(*space_in_flight)) spaces.insert(*space_in_flight);

    // A backup is in every file it touches or in none of them.
    for (const BackupMarks& m : backups) EXPECT_TRUE(find_backup(m, store).whole()) << "backup of round " << m.round;
    if (backup_in_flight) {
      const BackupFound found = find_backup(*backup_in_flight, store);
      EXPECT_TRUE(found.whole() || found.none())
          << "backup of round " << backup_in_flight->round << " applied in part: bookmark " << found.bookmark
          << ", history " << found.history << ", workspace " << found.space << ", set " << found.set;
      if (found.whole()) backups.push_back(*backup_in_flight);
    }

    // A script is its exact approved text with the row its install wrote,
    // or not there at all.
    std::set<int> script_files;
    for (const auto& e : fs::directory_iterator(data() / "userscripts")) {
      const std::string name = e.path().filename().string();
      if (!name.ends_with(".js")) continue;
      if (round == 0) seeded[name] = testing::read_file(e.path());
      if (seeded.contains(name)) {
        EXPECT_EQ(testing::read_file(e.path()), seeded[name]) << name;
        continue;
      }
      const auto known = script_round.find(testing::read_file(e.path()));
      if (known == script_round.end()) {
        ADD_FAILURE() << name << " holds no script that was approved";
        continue;
      }
      script_files.insert(known->second);
      const std::string url = site.url("s" + std::to_string(known->second) + ".user.js");
      EXPECT_EQ(column(data() / "userscripts" / "userscripts.db",
                       "SELECT source, update_url FROM scripts WHERE file='" + name + "'"),
                std::vector<std::string>{"url:127.0.0.1|" + url})
          << name;
    }
    for (const int s : scripts) EXPECT_TRUE(script_files.contains(s)) << "script of round " << s;
    if (script_in_flight && script_files.contains(*script_in_flight)) scripts.insert(*script_in_flight);
    for (const int s : script_files) EXPECT_TRUE(scripts.contains(s)) << "script of round " << s << " unasked";

    EXPECT_EQ(damaged(), std::vector<std::string>{});
    EXPECT_EQ(state(*p)["view_model"]["freezeSetting"], freeze);

    tab_in_flight.reset();
    freeze_in_flight.reset();
    space_in_flight.reset();
    backup_in_flight.reset();
    script_in_flight.reset();
    // One change, then the kill at a random moment while it is made.
    switch (round % 5) {
      case 0:
        tab_in_flight = site.url("p" + std::to_string(round));
        command(*p, {{"cmd", "newTab"}, {"url", *tab_in_flight}});
        break;
      case 1:
        freeze_in_flight = freeze + 1;
        command(*p, {{"cmd", "set"}, {"key", "freezeMinutes"}, {"value", *freeze_in_flight}});
        break;
      case 2:
        space_in_flight = "Пространство " + std::to_string(round);
        command(*p, {{"cmd", "spaceNew"}, {"name", *space_in_flight}});
        break;
      case 3: {
        backup_in_flight = BackupMarks{round};
        const fs::path file = files / ("backup-" + std::to_string(round) + ".json");
        testing::write_file(file, backup_file_text(*backup_in_flight,
                                                   static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::system_clock::now().time_since_epoch()).count())));
        import_backup(*p, file);
        break;
      }
      default: {
        // The script's page replaces the page the active tab showed.
        const json s = state(*p);
        tabs.erase(active_tab(s)["url"].get<std::string>());
        script_in_flight = round;
        install_script(*p, site.url("s" + std::to_string(round) + ".user.js"));
        break;
      }
    }
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
    ASSERT_EQ(::kill(p->pid(), SIGKILL), 0);
    EXPECT_EQ(p->wait_exit(30s), 128 + SIGKILL);
  }
}

// Kills at the moments a person is most likely to meet them, driven by real
// keys and clicks: right after a workspace switch, and while the recovery
// offer is hidden behind a new tab and the menu. No start loses a tab.
class KillWalkSteps : public KillWalk {
 protected:
  std::vector<std::string> file_urls(const char* name) {
    const json file = read_json(data() / name);
    return file.is_object() && file.contains("tabs") ? session_urls(file) : std::vector<std::string>{};
  }
  bool wait_file(const char* name, const std::function<bool(const std::vector<std::string>&)>& holds) {
    for (int i = 0; i < 600; ++i) {
      if (holds(file_urls(name))) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << name << " never held the tabs; it holds " << json(file_urls(name)).dump();
    return false;
  }
  std::vector<std::string> space_urls(const std::string& name) {
    std::vector<std::string> out;
    const json store = read_json(data() / "store.json");
    if (!store.is_object() || !store.contains("workspaces")) return out;
    for (const json& w : store["workspaces"]) {
      if (w["name"] == name) out = session_urls(w);
    }
    return out;
  }
  static std::vector<std::string> open_urls(const json& s) {
    std::vector<std::string> out;
    for (const json& t : s["tabs"]) out.push_back(t["url"].get<std::string>());
    return out;
  }
  void kill_hard(testing::LumraProcess& p) {
    ASSERT_EQ(::kill(p.pid(), SIGKILL), 0);
    EXPECT_EQ(p.wait_exit(30s), 128 + SIGKILL);
  }
  void open_menu_item(testing::LumraProcess& p, const std::string& item) {
    ASSERT_TRUE(press(p, testid("menu")));
    ASSERT_TRUE(wait_ui(p, shown(testid(item))));
    ASSERT_TRUE(press(p, testid(item)));
  }
  void new_space(testing::LumraProcess& p, const std::string& name, std::size_t count) {
    open_menu_item(p, "menu-spaces");
    ASSERT_TRUE(wait_ui(p, shown(testid("space-new"))));
    ASSERT_TRUE(wait_ui(p, "document.querySelector('.toast').hidden"));
    ASSERT_TRUE(press(p, testid("space-new")));
    ASSERT_TRUE(wait_ui(p, "document.activeElement&&document.activeElement.matches('.dialog-form input')"));
    keys(name);
    key("Return");
    ASSERT_TRUE(eventually(p, [&](const json& s) {
      const json& w = s["view_model"]["workspaces"];
      return w.is_array() && w.size() == count && w.back()["name"] == name && w.back()["active"] == true;
    }));
  }
  void new_tab_typed(testing::LumraProcess& p, const std::string& typed, const std::string& title) {
    const std::size_t before = state(p)["tabs"].size();
    ASSERT_TRUE(press(p, testid("new-tab")));
    // The new-tab page is up before the address is typed over it.
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["tabs"].size() == before + 1 && active_tab(s)["loading"] == false; }));
    open_typed(p, typed, title);
  }
};

TEST_F(KillWalkSteps, AWorkspaceSwitchAndAnUnansweredOfferLoseNoTab) {
  LocalSite site;
  for (const char* name : {"a", "b", "c", "d"}) site.page(name, std::string("Страница ") + name, "<h1>" + std::string(name) + "</h1>");

  // Two workspaces, switched by a click on the first one's row, and a kill
  // at once: the start must not take the other workspace's tab for this one's.
  {
    auto p = start({site.url("a")});
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Страница a"; }));
    new_space(*p, "Work", 1);
    new_space(*p, "Home", 2);
    open_typed(*p, site.typed("b"), "Страница b");
    ASSERT_TRUE(wait_file("session.json", [&](const auto& u) { return u == std::vector<std::string>{site.url("b")}; }));
    open_menu_item(*p, "menu-spaces");
    const std::string first_row = ".panel-spaces [data-testid=\"space-row\"]:nth-of-type(1)";
    ASSERT_TRUE(wait_ui(*p, shown(first_row)));
    ASSERT_TRUE(press(*p, first_row));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Открыто пространство «Work»."; }));
    kill_hard(*p);
  }
  EXPECT_EQ(file_urls("session.json"), std::vector<std::string>{site.url("a")});
  EXPECT_EQ(space_urls("Work"), std::vector<std::string>{site.url("a")});
  EXPECT_EQ(space_urls("Home"), std::vector<std::string>{site.url("b")});

  // The offer, hidden by Ctrl+T and by opening the menu, is no answer: the
  // run's own tab is saved beside the kept one, and a kill loses neither.
  {
    auto p = start();
    ASSERT_TRUE(wait_ui(*p, shown(testid("recovered"))));
    EXPECT_EQ(file_urls("recovery.json"), std::vector<std::string>{site.url("a")});
    ASSERT_TRUE(press(*p, testid("address")));
    ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "t"});
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["open_panel"] != "recovered"; }));
    ASSERT_TRUE(press(*p, testid("menu")));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "menu"; }));
    EXPECT_TRUE(wait_ui(*p, shown(testid("menu-recover"))));
    ASSERT_TRUE(press(*p, testid("menu")));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
    open_typed(*p, site.typed("c"), "Страница c");
    ASSERT_TRUE(wait_file("session.json", [&](const auto& u) { return std::ranges::find(u, site.url("c")) != u.end(); }));
    EXPECT_EQ(file_urls("recovery.json"), std::vector<std::string>{site.url("a")});
    EXPECT_EQ(space_urls("Work"), std::vector<std::string>{site.url("a")});
    kill_hard(*p);
  }

  // Both runs' tabs are offered; the offer is reached again from the menu
  // and answered there.
  {
    auto p = start();
    ASSERT_TRUE(wait_ui(*p, shown(testid("recovered"))));
    EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=recovered] .recover-text').textContent"),
              "Прошлый запуск завершился аварийно. Можно восстановить 2 вкладки.");
    ASSERT_TRUE(press(*p, testid("address")));
    ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "t"});
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] != "recovered"; }));
    open_menu_item(*p, "menu-recover");
    ASSERT_TRUE(wait_ui(*p, shown(testid("recover-restore"))));
    ASSERT_TRUE(press(*p, testid("recover-restore")));
    const std::vector<std::string> both = {site.url("a"), site.url("c")};
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      const auto urls = open_urls(s);
      return std::ranges::includes(std::set<std::string>(urls.begin(), urls.end()), std::set<std::string>(both.begin(), both.end()));
    }));
    ASSERT_TRUE(wait_file("session.json", [&](const auto& u) {
      return std::ranges::find(u, site.url("a")) != u.end() && std::ranges::find(u, site.url("c")) != u.end();
    }));
    EXPECT_FALSE(fs::exists(data() / "recovery.json"));

    new_tab_typed(*p, site.typed("d"), "Страница d");
    ASSERT_TRUE(wait_file("session.json", [&](const auto& u) { return std::ranges::find(u, site.url("d")) != u.end(); }));
    kill_hard(*p);
  }

  // The next start offers the tabs again, the last one typed among them.
  {
    auto p = start();
    ASSERT_TRUE(wait_ui(*p, shown(testid("recover-restore"))));
    ASSERT_TRUE(press(*p, testid("recover-restore")));
    ASSERT_TRUE(eventually(*p, [&](const json& s) {
      const auto urls = open_urls(s);
      return std::ranges::find(urls, site.url("d")) != urls.end();
    }));
    finish(*p);
  }
}

}  // namespace
}  // namespace lumra::e2e
