/*
 * Drives show_search_page against a local server that answers /search with a stored results page.
 * With the "own" engine the tab first shows a loading page, and a worker later posts a
 * SearchResults event. The tests take that event out of posted() and hand it to handle_app_event
 * themselves, so they control what happens to the tab in between. Other engines load an outside
 * address directly and post no results.
 */
#include "app/search_page/search_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "search/fixture_server.hpp"

namespace lumra::app {
namespace {

using namespace std::chrono_literals;

class SearchPageTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    test::AppOptions options;
    options.store.settings.search_engine = "own";
    make_app(std::move(options));
    engine_.serve("/search", search::test::fixture("brave.html"));
    // This has to follow make_app, because there is no app to point at the local server before it.
    app().search_engines = search::SearchEngines::at(engine_.base());
  }

  // Looks the tab up by id, since its position may change. The reference points into the tab list,
  // so fetch it again after a command that adds or closes tabs.
  Tab& tab_with(std::uint64_t id) {
    for (Tab& t : app().tabs.list)
      if (t.id == id) return t;
    throw std::runtime_error("no such tab");
  }

  // The one SearchResults the worker posts.
  SearchResults wait_results() {
    // 600 rounds of 50 ms give the worker about 30 seconds. On a timeout the failure is recorded
    // and an empty result lets the caller finish.
    for (int i = 0; i < 600; ++i) {
      for (AppEvent& e : posted())
        if (auto* r = std::get_if<SearchResults>(&e)) return std::move(*r);
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the search worker posted nothing";
    return {};
  }

  search::test::EngineServer engine_;
};

TEST_F(SearchPageTest, TheTabShowsTheLoadingPageAtOnceAndTheResultsWhenTheyArrive) {
  const auto id = open_tab("https://start.test/");
  // Counted after open_tab, so the later comparison sees only pushes made by the search itself.
  const auto pushes = app().ui.pushes;
  search_page::show_search_page(app(), app().tabs.active, "a<b");
  const Tab& tab = tab_with(id);
  // Only the address is percent-encoded ("<" becomes %3C); the title and the stored query keep the
  // text as typed.
  EXPECT_EQ(tab.url, "lumra://search?q=a%3Cb");
  EXPECT_EQ(tab.title, "Поиск: a<b");
  EXPECT_EQ(tab.search_query, "a<b");
  EXPECT_TRUE(tab.loading && tab.internal);
  EXPECT_GT(app().ui.pushes, pushes);
  const auto& record = tab_record(id);
  ASSERT_FALSE(record.loads.empty());
  EXPECT_EQ(record.loads.back(), "lumra://search?q=a%3Cb");

  SearchResults results = wait_results();
  EXPECT_EQ(results.query, "a<b");
  EXPECT_EQ(results.view, id);
  EXPECT_NE(results.html.find("brave-one.test"), std::string::npos);
  // Delivering the event by hand ends the loading state. The results load under the same address
  // as the loading page, so the tab's url stays put.
  handle_app_event(app(), AppEvent{results});
  EXPECT_FALSE(tab_with(id).loading);
  EXPECT_EQ(tab_record(id).loads.back(), "lumra://search?q=a%3Cb");
  EXPECT_EQ(tab_with(id).url, "lumra://search?q=a%3Cb");
}

TEST_F(SearchPageTest, ALateResultIsDroppedOnceTheTabMovedOnOrClosed) {
  struct Case {
    const char* name;
    std::function<void(std::uint64_t id)> meanwhile;
    // Whether handling the dropped result still pushes the UI: yes for a closed tab, no for a tab
    // that merely moved on.
    bool pushed;
  };
  const Case cases[] = {
      {"a typed address",
       [&](std::uint64_t) { commands::handle_chrome_command(app(), R"({"cmd":"navigate","text":"https://next.test/"})"); },
       false},
      {"another search",
       [&](std::uint64_t id) { tab_with(id).search_query = "other"; },
       false},
      {"the tab closed",
       [&](std::uint64_t id) { commands::handle_chrome_command(app(), R"({"cmd":"closeTab","id":)" + std::to_string(id) + "}"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = open_tab("https://start.test/");
    search_page::show_search_page(app(), app().tabs.active, "late");
    SearchResults results = wait_results();
    // Runs after the worker has posted but before the event is handled, which makes the result
    // late every time without depending on timing.
    c.meanwhile(id);
    // Both counts are taken after the change, so its own loads and pushes are not charged to the
    // event. The record is looked up by id and stays readable after the tab is closed.
    const auto loads = tab_record(id).loads.size();
    const auto pushes = app().ui.pushes;
    handle_app_event(app(), AppEvent{results});
    EXPECT_EQ(tab_record(id).loads.size(), loads);
    EXPECT_EQ(app().ui.pushes > pushes, c.pushed);
  }
}

TEST_F(SearchPageTest, OtherEnginesLoadTheirOwnPageComparedExactly) {
  // "Google" differs from "google" only in case and already falls back to DuckDuckGo. The space in
  // "x y" is written as "+" in the query.
  const struct {
    const char* engine;
    const char* address;
  } cases[] = {
      {"google", "https://www.google.com/search?q=x+y"},
      {"Google", "https://duckduckgo.com/?q=x+y"},
      {"ddg", "https://duckduckgo.com/?q=x+y"},
  };
  for (const auto& c : cases) {
    app().store.settings.search_engine = c.engine;
    const auto id = open_tab("https://start.test/");
    // A leftover query from an earlier search must be cleared, or the tab would still count as a
    // search page.
    tab_with(id).search_query = "old";
    search_page::show_search_page(app(), app().tabs.active, "x y");
    const Tab& tab = tab_with(id);
    EXPECT_EQ(tab.url, c.address) << c.engine;
    EXPECT_EQ(tab.title, "Поиск: x y");
    EXPECT_FALSE(tab.search_query.has_value());
    EXPECT_FALSE(tab.internal);
    EXPECT_EQ(tab_record(id).loads.back(), c.address);
  }
  const auto events = posted();
  EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                           [](const AppEvent& e) { return std::holds_alternative<SearchResults>(e); }));
}

TEST_F(SearchPageTest, AnIndexThatIsNoTabDoesNothing) {
  const auto before = app().tabs.list.size();
  // Three past the size is out of range, so the call must return without opening or touching a
  // tab.
  search_page::show_search_page(app(), before + 3, "q");
  EXPECT_EQ(app().tabs.list.size(), before);
}

}  // namespace
}  // namespace lumra::app
