// The task manager and the performance panel as a person uses them:
// Shift+Escape lists the open pages with their memory, "Завершить процесс"
// ends one page's process while the other keeps working, and a Memory Saver
// mode clicked in the performance panel is saved.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class TasksE2e : public UiSession {
 protected:
  static json page(testing::LumraProcess& p, std::size_t index, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"index", index}, {"source", source}});
    return answer.contains("result") ? answer["result"] : json();
  }
  static bool wait_page(testing::LumraProcess& p, std::size_t index, const std::string& condition) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
      if (page(p, index, "!!(" + condition + ")") == true) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the page never showed: " << condition;
    return false;
  }
  void go(testing::LumraProcess& p, const std::string& typed) {
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "a"});
    keys(typed);
    key("Return");
  }
  // The panel as the user sees it, kept for people to look at.
  static void shot(testing::LumraProcess& p, const std::string& name) {
    const std::filesystem::path dir = LUMRA_SHOTS_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(steady_screenshot(p, dir / ("tasks_" + name + ".png")));
  }
  static std::string task_row(std::uint64_t id) { return "[data-testid=tm-row][data-id=\"" + std::to_string(id) + "\"]"; }
  // The memory figure the panel shows in a tab's row.
  static std::string row_memory(testing::LumraProcess& p, std::uint64_t id) {
    const json v = ui(p, "(function(){var r=document.querySelector('" + task_row(id) +
                             "');return r?r.querySelectorAll('.tm-num')[0].textContent:'';})()");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
};

TEST_F(TasksE2e, TheTaskManagerListsThePagesAndEndsOnePageProcess) {
  LocalSite site;
  site.page("one", "Первая", "<h1>Первая страница</h1>");
  site.page("two", "Вторая", "<h1>Вторая страница</h1>");
  auto p = start({site.url("one")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Первая"; }));
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  go(*p, site.typed("two"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][1]["title"] == "Вторая"; }));
  ASSERT_TRUE(wait_page(*p, 1, "document.readyState==='complete'"));
  const std::uint64_t first = state(*p)["tabs"][0]["view_id"].get<std::uint64_t>();
  const std::uint64_t second = state(*p)["tabs"][1]["view_id"].get<std::uint64_t>();

  // A click in the page gives it the keyboard; Shift+Escape there opens the
  // task manager. The page's notice of the click travels through its own
  // process and could come after the key and close the panel again: it is
  // seen in the UI page, whose address field it takes the focus from.
  press(*p, testid("address"));
  const std::string address_focused = "document.activeElement===document.querySelector('[data-testid=address]')";
  ASSERT_TRUE(wait_ui(*p, address_focused));
  const json bounds = state(*p)["tabs"][1]["bounds"];
  ASSERT_TRUE(bounds.is_object());
  ASSERT_TRUE(click_at(bounds["x"].get<double>() + 40, bounds["y"].get<double>() + bounds["h"].get<double>() / 2));
  ASSERT_TRUE(wait_page(*p, 1, "document.hasFocus()"));
  ASSERT_TRUE(wait_ui(*p, "!(" + address_focused + ")"));
  chord({"Shift_L", "Escape"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "tasks"; }));
  // Both pages are listed with the memory of their own process.
  const json listed = wait_state(*p, [](const json& s) {
    const json& rows = s["view_model"]["tasks"];
    if (!rows.is_array() || rows.size() != 2) return false;
    for (const json& r : rows)
      if (!r["mb"].is_number() || r["mb"].get<double>() <= 0 || r["pid"].get<int>() <= 0) return false;
    return rows[0]["pid"] != rows[1]["pid"];
  });
  ASSERT_EQ(listed["view_model"]["tasks"].size(), 2u);
  EXPECT_EQ(listed["view_model"]["tasks"][0]["title"], "Первая");
  EXPECT_EQ(listed["view_model"]["tasks"][1]["title"], "Вторая");
  ASSERT_TRUE(wait_ui(*p, shown(task_row(first)) + "&&" + shown(task_row(second))));
  for (const std::uint64_t id : {first, second}) {
    EXPECT_TRUE(wait_ui(*p, "(function(){var r=document.querySelector('" + task_row(id) +
                            "');var m=r&&r.querySelectorAll('.tm-num')[0].textContent;"
                            "return /(МБ|ГБ)$/.test(m)&&parseFloat(m.replace(',','.'))>0;})()"))
        << row_memory(*p, id);
  }
  // The browser's own page process is listed, and says why it has no button.
  EXPECT_TRUE(wait_ui(*p, "(function(){var r=document.querySelector('[data-testid=tm-service][data-kind=ui]');"
                          "return !!r&&!r.querySelector('button')&&r.querySelector('[data-testid=tm-why]').textContent.length>0;})()"));

  // "Завершить процесс" on the second page ends its process only.
  ASSERT_TRUE(wait_ui(*p, shown(task_row(second) + " [data-testid=tm-end]")));
  EXPECT_EQ(ui(*p, "document.querySelector('" + task_row(second) + " [data-testid=tm-end]').textContent"), "Завершить процесс");
  shot(*p, "tasks");
  press(*p, task_row(second) + " [data-testid=tm-end]");
  const json ended = wait_state(*p, [](const json& s) { return s["tabs"][1]["title"] == "Страница недоступна"; });
  EXPECT_EQ(ended["tabs"][1]["title"], "Страница недоступна");
  EXPECT_NE(ended["status"].get<std::string>().find("заверш"), std::string::npos) << ended["status"];
  EXPECT_EQ(ended["tabs"][0]["title"], "Первая");
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('" + task_row(second) + " .tm-title').textContent==='Страница недоступна'"));
  // Its row has nothing left to end and says so.
  EXPECT_TRUE(wait_ui(*p, "(function(){var r=document.querySelector('" + task_row(second) +
                          "');return !r.querySelector('[data-testid=tm-end]')&&r.querySelector('[data-testid=tm-why]').textContent.length>0;})()"));

  // A click on the first page's row brings that page to the front, and it
  // still runs its scripts.
  press(*p, task_row(first) + " .tm-title");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["active"] == 0; }));
  EXPECT_EQ(page(*p, 0, "document.querySelector('h1').textContent"), "Первая страница");
  EXPECT_EQ(page(*p, 0, "6*7"), 42);
  finish(*p);
}

TEST_F(TasksE2e, TheMonitorShowsEachPagesMemoryAndKeepsItFresh) {
  LocalSite site;
  site.page("one", "Первая", "<h1>Первая страница</h1>");
  site.page("two", "Вторая", "<h1>Вторая страница</h1><script>window.__keep=new Array(200000).fill('x');</script>");
  auto p = start({site.url("one")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Первая"; }));
  press(*p, testid("new-tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && s["active"] == 1; }));
  go(*p, site.typed("two"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][1]["title"] == "Вторая"; }));
  const std::uint64_t second = state(*p)["tabs"][1]["view_id"].get<std::uint64_t>();

  // The task manager's footer leads to the monitor.
  press(*p, testid("address"));
  chord({"Shift_L", "Escape"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "tasks"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("tm-open-monitor"))));
  press(*p, testid("tm-open-monitor"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "monitor"; }));

  // Every page gets its memory figure while the monitor is open.
  const json measured = wait_state(*p, [](const json& s) {
    const json& tabs = s["view_model"]["tabs"];
    if (!tabs.is_array() || tabs.size() != 2) return false;
    for (const json& t : tabs)
      if (!t["heap"].is_number() || t["heap"].get<double>() <= 0) return false;
    return true;
  });
  ASSERT_TRUE(measured["view_model"]["tabs"][1]["heap"].is_number());
  const std::string row = "[data-testid=mon-row][data-id=\"" + std::to_string(second) + "\"]";
  EXPECT_TRUE(wait_ui(*p, "(function(){var r=document.querySelector('" + row +
                          "');var m=r&&r.querySelectorAll('.tm-num')[0].textContent;"
                          "return /(МБ|ГБ)$/.test(m)&&parseFloat(m.replace(',','.'))>0;})()"));
  // The figures keep coming while it stays open: the page grows, and so does its figure.
  const double before = measured["view_model"]["tabs"][1]["heap"].get<double>();
  EXPECT_EQ(page(*p, 1, "(function(){window.__more=[];for(var i=0;i<40;i++)window.__more.push(new Array(250000).fill(i+0.5));return true;})()"),
            true);
  const json grown = wait_state(*p, [before](const json& s) {
    const json& h = s["view_model"]["tabs"][1]["heap"];
    return h.is_number() && h.get<double>() >= before + 20;
  });
  EXPECT_GE(grown["view_model"]["tabs"][1]["heap"].get<double>(), before + 20);
  shot(*p, "monitor");
  finish(*p);
}

TEST_F(TasksE2e, AMemorySaverModeClickedInThePerformancePanelIsSaved) {
  auto p = start();
  press(*p, testid("menu"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "menu"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-performance"))));
  press(*p, testid("menu-performance"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "performance"; }));
  // The thresholds and the sleeping count are shown from the first draw.
  ASSERT_TRUE(wait_ui(*p, shown(testid("perf-mode-max"))));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=perf-sleeping]').textContent==='0'"));

  press(*p, testid("perf-mode-max"));
  const json saved = wait_state(*p, [](const json& s) {
    return s["view_model"]["memorySaver"] == true && s["view_model"]["memorySaverMode"] == "max";
  });
  EXPECT_EQ(saved["view_model"]["memorySaverMode"], "max");
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=perf-mode-max]').classList.contains('primary')"));
  EXPECT_TRUE(wait_ui(*p, "/заморозка через 2 мин, выгрузка через 10 мин/.test("
                          "document.querySelector('[data-testid=perf-thresholds]').textContent)"));
  shot(*p, "performance");
  // The mode is in the profile's store on disk.
  json store;
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    if (std::filesystem::exists(data() / "store.json"))
      store = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
    if (!store.is_discarded() && store["settings"]["memory_saver_mode"] == "max") break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(store.is_discarded());
  EXPECT_EQ(store["settings"]["memory_saver_mode"], "max");
  EXPECT_EQ(store["settings"]["memory_saver"], true);

  // The switch turns the Memory Saver off again.
  press(*p, testid("perf-ms-switch"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["memorySaver"] == false; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=perf-ms-switch]').getAttribute('aria-checked')==='false'"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
