/*
 * Feeds failure kinds and hand-made times straight into on_process_failed and checks what becomes
 * of the tab or its right pane: loading again, or titled unavailable and no longer loading. What
 * was done to the page is read back from the fake view's call log, where calls appear as strings
 * such as "reload" or "navigate " plus the address. No real time passes, because each failure's
 * moment is an offset from one start time. A failure's outcome depends on those before it, so the
 * sequence goes in time order to the same tab.
 */
#include "app/tabs/crash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

using std::chrono::seconds;

// at_seconds counts from the start of the case, not from the failure before: 0, 61, 122 means
// three failures 61 seconds apart.
struct Failure {
  int at_seconds;
  std::uint32_t kind;
};

struct Case {
  const char* name;
  bool pane;
  std::vector<Failure> failures;
  int reloads;           // of the view that failed
  bool unavailable;      // it ends as "Страница недоступна", not loading; else loading again
  const char* last_status_part;
};

class CrashTest : public TabsFixture {
 protected:
  static int reloads(const platform::fake::ViewRecord& record) {
    return static_cast<int>(std::count(record.calls.begin(), record.calls.end(), "reload"));
  }
};

TEST_F(CrashTest, APageThatKeepsCrashingIsReloadedOnceThenShownUnavailable) {
  const std::vector<Case> cases = {
      {"one crash reloads", false, {{0, kProcessCrashed}}, 1, false, "перезагружаю вкладку"},
      {"a second crash within a minute gives up", false, {{0, kProcessCrashed}, {5, kProcessCrashed}}, 1, true,
       "снова упал"},
      {"crashes a minute apart are each reloaded", false,
       {{0, kProcessCrashed}, {61, kProcessCrashed}, {122, kProcessCrashed}}, 3, false, "перезагружаю вкладку"},
      {"out of memory is never reloaded", false, {{0, kProcessOutOfMemory}}, 0, true, "(код 2)"},
      {"an ended process is never reloaded", false, {{0, kProcessTerminated}}, 0, true, "(код 4)"},
      {"an ended process is no crash to count", false, {{0, kProcessTerminated}, {1, kProcessCrashed}}, 1, false,
       "перезагружаю вкладку"},
      {"the pane gives up the same way", true, {{0, kProcessCrashed}, {5, kProcessCrashed}}, 1, true,
       "правой панели снова упал"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t id = open("https://crash.test/");
    Tab* tab = find_tab(state, id);
    ASSERT_TRUE(tab && tab->webview);
    if (c.pane) {
      // The pane is put together by hand. It needs an address as well as a view, since the address
      // is what gets passed below as the page shown.
      tab->right_pane.emplace();
      tab->right_pane->url = "https://pane.test/";
      tab->right_pane->webview = std::move(*views().create_view({}, {}));
    }
    platform::WebView& failing = c.pane ? *tab->right_pane->webview : *tab->webview;
    const auto start = base::MonotonicTime{} + std::chrono::hours(1);
    std::string status;
    // Passing the tab's or pane's own address makes a retry a plain reload; the test below passes
    // a different one. It is copied before the first failure, so whatever a failure does to the
    // tab cannot alter it.
    const std::string shown = c.pane ? tab->right_pane->url : tab->url;
    // Only the last failure's status survives the loop, while the reload count covers the whole
    // sequence. For crashes at 0 and 5 the first reloads and the second gives up, so the count is
    // 1 and the status is the second's.
    for (const Failure& f : c.failures)
      status = on_process_failed(tab, c.pane, f.kind, start + seconds(f.at_seconds), shown);

    EXPECT_EQ(reloads(views().record(failing.id())), c.reloads);
    const std::string& title = c.pane ? tab->right_pane->title : tab->title;
    const bool loading = c.pane ? tab->right_pane->loading : tab->loading;
    if (c.unavailable) {
      EXPECT_EQ(title, kPageUnavailableTitle);
    }
    EXPECT_EQ(loading, !c.unavailable);
    EXPECT_NE(status.find(c.last_status_part), std::string::npos) << status;
    if (c.pane) {
      EXPECT_EQ(reloads(record_of(*tab)), 0) << "the tab's own page is left alone";
    }
  }
}

// The process can die after the engine has started the next page but before
// it committed: the tab still names the page before, and the engine's own
// reload would bring that one back.
TEST_F(CrashTest, ACrashBeforeTheNextPageCommittedLoadsThatPageAgain) {
  const std::uint64_t id = open("https://shown.test/");
  Tab* tab = find_tab(state, id);
  ASSERT_TRUE(tab && tab->webview);
  ASSERT_EQ(tab->url, "https://shown.test/");
  const std::string next = "https://next.test/";
  tab->webview->navigate(next);
  // Held by reference, so the counts taken below include calls logged after this point.
  const auto& record = views().record(tab->webview->id());
  const auto navigations = [&] {
    return std::count(record.calls.begin(), record.calls.end(), "navigate " + next);
  };
  const auto start = base::MonotonicTime{} + std::chrono::hours(1);

  (void)on_process_failed(tab, false, kProcessCrashed, start, next);
  // One entry is the navigate call made above, the other is the retry.
  EXPECT_EQ(navigations(), 2);
  EXPECT_EQ(reloads(record), 0) << "a reload would bring back the page before";
  EXPECT_TRUE(tab->loading);

  // Three seconds later the retry is already used up, even though it was a navigation and not a
  // reload: the count stays at 2.
  const std::string status = on_process_failed(tab, false, kProcessCrashed, start + seconds(3), next);
  EXPECT_EQ(navigations(), 2);
  EXPECT_EQ(tab->title, kPageUnavailableTitle);
  EXPECT_NE(status.find("снова упал"), std::string::npos) << status;
}

}  // namespace
}  // namespace lumra::app::tabs::test
