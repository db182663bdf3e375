/*
 * Checks what happens when a tab becomes active, wakes, reloads or is frozen, using fake views
 * that record each script and call they get. A test opens tabs through the fixture, changes their
 * records in the shared state, runs one of the functions on a Tabs handle and then reads the tab
 * record, the view's record and the fake host. Activation and waking take a list index, while
 * reload_tab_at() and apply_freeze_result() take a tab id. Opening a tab in the foreground makes
 * it active, so the last one opened is the one left by the next activation.
 */
#include <algorithm>

#include "app/tabs/activate.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/retire.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

class ActivateTest : public TabsFixture {
 protected:
  // Returns a copy of the script sources the tab's view has run so far, in order. The tab must
  // exist and be awake, since its view's record is read without a check.
  std::vector<std::string> scripts_of(std::uint64_t id) {
    std::vector<std::string> out;
    for (const auto& s : record_of(*find_tab(state, id)).scripts) out.push_back(s.source);
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(ActivateTest, LeavingBlursAndProbesUnlessFrozen) {
  const std::uint64_t a = open("https://a.test/");
  const std::uint64_t b = open("https://b.test/");
  const std::uint64_t c = open("https://c.test/");
  Tabs t = tabs();
  activate_tab(t, 0);
  EXPECT_TRUE(has(scripts_of(c), kBlurScript));
  EXPECT_TRUE(has(scripts_of(c), "probe()"));
  EXPECT_TRUE(find_tab(state, c)->probed_at.has_value());

  // Tab a is active at this point; it is marked frozen by hand so that leaving it shows the
  // difference. The old probe stamp is cleared so that a new one would be seen.
  find_tab(state, a)->frozen = true;
  find_tab(state, a)->probed_at.reset();
  // Tab a was left once before, when b was opened, so only scripts past this count belong to the
  // step under test.
  const std::size_t seen = scripts_of(a).size();
  activate_tab(t, 1);
  const auto all = scripts_of(a);
  const auto added = std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
  EXPECT_TRUE(has(added, kBlurScript));
  EXPECT_FALSE(has(added, "probe()"));
  EXPECT_FALSE(find_tab(state, a)->probed_at.has_value());

  // The active tab again: no blur or probe, but a fresh stamp and a push.
  const auto before = scripts_of(b).size();
  // Moves the test clock on, so that a stamp left over from the first activation would not match.
  clock.advance(std::chrono::seconds(5));
  const int pushes = host->pushes;
  activate_tab(t, 1);
  EXPECT_EQ(scripts_of(b).size(), before + 0);
  EXPECT_EQ(find_tab(state, b)->activated_at, clock.monotonic());
  EXPECT_EQ(host->pushes, pushes + 1);
}

TEST_F(ActivateTest, ActivationClosesMenusPanelsAndPaneFocus) {
  open("https://a.test/");
  open("https://b.test/");
  host->menu_open = true;
  host->panel = "downloads";
  state.pane_focused = true;
  state.layout.tab_menu = 2;
  state.layout.dom_overlay_rect = ChromeRect{1, 2, 3, 4};
  Tabs t = tabs();
  activate_tab(t, 5);  // past the end: nothing at all
  EXPECT_TRUE(host->menu_open);
  activate_tab(t, 0);
  EXPECT_FALSE(host->menu_open);
  EXPECT_FALSE(host->panel.has_value());
  EXPECT_FALSE(state.pane_focused);
  EXPECT_FALSE(state.layout.tab_menu.has_value());
  EXPECT_FALSE(state.layout.dom_overlay_rect.has_value());
  // The call is guarded in the script itself, so it does nothing on a UI page that has not defined
  // the function.
  EXPECT_EQ(views().record(chrome_id()).scripts.front().source,
            "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();");
}

TEST_F(ActivateTest, SleepingTabWakesOnActivation) {
  // With lazy tabs on, a tab opened in the background gets a record but no web view.
  host->settings_value.lazy_tabs = true;
  open("https://a.test/");
  const std::uint64_t s = open("", false);  // the new-tab page, asleep
  Tab& tab = *find_tab(state, s);
  tab.zoom = 1.5;
  tab.muted = true;
  tab.frozen = true;
  tab.probed_at = clock.monotonic();
  tab.pending_scroll = std::make_pair(0.0, 350.0);
  Tabs t = tabs();
  activate_tab(t, 1);
  Tab& woken = *find_tab(state, s);
  ASSERT_TRUE(woken.webview);
  // The address stays empty; the new view gets the new-tab page as ready HTML instead.
  EXPECT_EQ(woken.url, "");
  const auto& rec = record_of(woken);
  EXPECT_EQ(rec.options.html, "<p>new tab</p>");
  // Zoom and mute are kept on the tab record while it sleeps and must be applied to the new view.
  EXPECT_EQ(rec.zoom, 1.5);
  EXPECT_TRUE(rec.muted);
  EXPECT_TRUE(woken.loading);
  EXPECT_TRUE(woken.settling);
  EXPECT_FALSE(woken.frozen);
  EXPECT_FALSE(woken.probed_at.has_value());
  // Waking does not use up the saved scroll position; it is still pending while the page loads.
  EXPECT_EQ(woken.pending_scroll, std::make_pair(0.0, 350.0));
}

TEST_F(ActivateTest, FailedWakeStillActivates) {
  host->settings_value.lazy_tabs = true;
  open("https://a.test/");
  const std::uint64_t s = open("https://s.test/", false);
  views().create_fails = true;
  Tabs t = tabs();
  activate_tab(t, 1);
  EXPECT_EQ(state.list[state.active].id, s);
  EXPECT_FALSE(find_tab(state, s)->webview);
  // A tab without a view must not be marked as loading, as no page would ever end that state.
  EXPECT_FALSE(find_tab(state, s)->loading);
}

TEST_F(ActivateTest, WakeLeavesSearchTabsAndAwakeTabsAlone) {
  host->settings_value.lazy_tabs = true;
  open("https://a.test/");
  const std::uint64_t s = open("https://s.test/", false);
  find_tab(state, s)->search_query = "q";
  const std::size_t made = views().create_attempts();
  Tabs t = tabs();
  // In turn a sleeping search tab, an awake tab and an index past the end; none may even try to
  // create a view.
  wake_tab(t, 1);
  wake_tab(t, 0);
  wake_tab(t, 9);
  EXPECT_EQ(views().create_attempts(), made);
}

TEST_F(ActivateTest, MusicRouteIsRecheckedOnWake) {
  host->settings_value.lazy_tabs = true;
  host->settings_value.proxy_on = true;
  host->music_ready = true;
  open("https://a.test/");
  const std::uint64_t m = open("https://music.site.test/", false);  // music sites never sleep
  ASSERT_TRUE(find_tab(state, m)->music_proxy);
  Tabs t = tabs();
  // Taking the view away by hand puts the tab to sleep, as lazy opening does not do so for this
  // site. The wake must then choose the route again and not trust the stored flag.
  retire_webview(t, std::move(find_tab(state, m)->webview));
  host->music_ready = false;
  wake_tab(t, 1);
  EXPECT_FALSE(find_tab(state, m)->music_proxy);
  EXPECT_EQ(record_of(*find_tab(state, m)).options.route, "default");
}

TEST_F(ActivateTest, ReloadActsOnWhatIsFocused) {
  host->settings_value.lazy_tabs = true;
  const std::uint64_t a = open("https://a.test/");
  const std::uint64_t s = open("https://s.test/", false);
  Tabs t = tabs();
  // Pane focused without a pane: the tab reloads and the focus goes back.
  state.pane_focused = true;
  reload_active(t);
  EXPECT_FALSE(state.pane_focused);
  EXPECT_EQ(record_of(*find_tab(state, a)).calls.back(), "reload");
  // A sleeping tab wakes instead.
  reload_tab_at(t, s);
  EXPECT_TRUE(find_tab(state, s)->webview);
  // A search tab runs its search again.
  find_tab(state, s)->search_query = "кошки";
  // The search is expected at index 1, so the reload of s above must also have made it the active
  // tab.
  reload_active(t);
  EXPECT_EQ(host->searches.back(), std::make_pair(std::size_t{1}, std::string("кошки")));
}

// A suspension answer that comes after the tab was activated or woken no
// longer applies to it.
TEST_F(ActivateTest, LateFreezeResultsAreIgnored) {
  const std::uint64_t a = open("https://a.test/");
  const std::uint64_t b = open("https://b.test/");
  Tabs t = tabs();
  // Stands for a suspension request still waiting for its answer; once activation has resumed the
  // tab, a late "true" must not freeze it.
  find_tab(state, a)->freeze_pending = true;
  activate_tab(t, 0);  // resumes a
  apply_freeze_result(t, a, true);
  EXPECT_FALSE(find_tab(state, a)->frozen);

  find_tab(state, b)->freeze_pending = true;
  // A refusal ends the wait and leaves a note, and the later success clears that note.
  apply_freeze_result(t, b, false);
  EXPECT_FALSE(find_tab(state, b)->freeze_pending);
  EXPECT_EQ(find_tab(state, b)->freeze_note, "движок не разрешил заморозку");
  find_tab(state, b)->freeze_pending = true;
  apply_freeze_result(t, b, true);
  EXPECT_TRUE(find_tab(state, b)->frozen);
  EXPECT_EQ(find_tab(state, b)->freeze_note, "");
  apply_freeze_result(t, 99, true);  // gone: only the push
}

TEST_F(ActivateTest, FocusPage) {
  const std::uint64_t a = open("https://a.test/");
  views().record(chrome_id());
  host->chrome->focus();
  Tabs t = tabs();
  focus_page(t);
  EXPECT_EQ(views().focused(), record_of(*find_tab(state, a)).id);
  // Unlike reload_active(), focus_page() does not fall back to the tab when the pane is missing:
  // the focus stays on the UI page.
  state.pane_focused = true;
  host->chrome->focus();
  focus_page(t);  // no pane: nothing
  EXPECT_EQ(views().focused(), chrome_id());
}

}  // namespace
}  // namespace lumra::app::tabs::test
