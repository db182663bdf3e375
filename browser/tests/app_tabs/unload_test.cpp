// Keep-awake reasons, discardability and unloading: what the unloading
// commands and the Memory Saver rely on.
#include <chrono>
#include <functional>

#include "app/tabs/activate.hpp"
#include "app/tabs/unload.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

// Starts each test with a first tab that has no reason to stay awake and no recent probe, so a
// test adds just the causes it wants to check.
class UnloadTest : public TabsFixture {
 protected:
  // Two settled web pages; the first is the one under test, the second active.
  void SetUp() override {
    first = open("https://a.example.com/p");
    second = open("https://b.test/");
    // Settling alone is a reason to stay awake, so these flags would hide the ones under test.
    for (Tab& tab : state.list) tab.loading = tab.settling = false;
    tab().probed_at.reset();  // leaving it for the second tab probed it
  }
  // Looked up by id on each call, so no reference is held while the list changes.
  Tab& tab() { return *find_tab(state, first); }
  std::string reason() {
    Tabs t = tabs();
    return keep_awake_reason(t, 0);
  }
  std::uint64_t first = 0, second = 0;
};

// The table runs from the weakest reason to the strongest. With settling and typing both set, for
// example, the answer must be the input focus text, and making tab 0 active in the last step beats
// everything before it.
TEST_F(UnloadTest, ReasonsComeInTheirOrder) {
  struct Case {
    const char* want;
    std::function<void()> set;
  };
  // Each case adds its cause to all of the later ones, so only order decides.
  const Case cases[] = {
      {"загружается", [this] { tab().settling = true; }},
      {"поле ввода в фокусе", [this] { tab().typing = true; }},
      {"неотправленный ввод", [this] { tab().form_dirty = true; }},
      {"камера/микрофон/экран", [this] { tab().capture_streams = 1; }},
      {"картинка в картинке", [this] { tab().pip = true; }},
      {"играет видео", [this] { tab().media_playing = true; }},
      {"играет звук", [this] { record_of(tab()).playing_audio = true; }},
      {"идёт загрузка", [this] { host->downloading.insert(first); }},
      {"видео на весь экран", [this] { state.layout.page_fullscreen_tab = first; }},
      {"всегда активен", [this] { host->settings_value.ms_exceptions = {"zzz.test", "EXAMPLE.com."}; }},
      {"музыка", [this] { tab().url = "https://music.example.com/p"; }},
      {"закреплена", [this] { tab().pinned = true; }},
      {"не веб-страница", [this] { tab().url = "lumra://newtab"; }},
      {"инкогнито", [this] { tab().is_private = true; }},
      {"активная", [this] { state.active = 0; }},
  };
  EXPECT_EQ(reason(), "");
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(reason(), c.want);
  }
  // Only two tabs exist, so index 9 lies past the end and gets a text of its own.
  Tabs t = tabs();
  EXPECT_EQ(keep_awake_reason(t, 9), "нет вкладки");
}

TEST_F(UnloadTest, SmallRulesOfTheReasons) {
  host->settings_value.keep_pinned = false;
  tab().pinned = true;
  EXPECT_EQ(reason(), "") << "pinning counts only with keep_pinned";
  tab().url = "http";
  EXPECT_EQ(reason(), "") << "four bytes of http pass";
  // Letter case and trailing dots, even two, are ignored, and a subdomain at any depth matches.
  // "badexample.com" fails because the match has to begin at a dot.
  EXPECT_TRUE(host_in_domain_list({"Example.COM.."}, "deep.a.example.com."));
  EXPECT_FALSE(host_in_domain_list({"example.com"}, "badexample.com"));
  EXPECT_FALSE(host_in_domain_list({"example.com"}, ""));
}

TEST_F(UnloadTest, DiscardableOnlyWhenProbedRecentlyOrFrozen) {
  Tabs t = tabs();
  EXPECT_FALSE(is_discardable(t, 0)) << "never probed";
  // A probe counts for less than 120 seconds: at 119 the tab may go, at 120 it may not.
  tab().probed_at = clock.monotonic();
  clock.advance(std::chrono::seconds(119));
  EXPECT_TRUE(is_discardable(t, 0));
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(is_discardable(t, 0));
  // Being frozen replaces the fresh probe but does not override a reason here. discard_tab
  // differs: there a frozen tab goes in spite of one.
  tab().frozen = true;
  EXPECT_TRUE(is_discardable(t, 0));
  record_of(tab()).playing_audio = true;
  EXPECT_FALSE(is_discardable(t, 0)) << "the reason comes first";
}

TEST_F(UnloadTest, DiscardingKeepsTheRecordAndCountsTheMemory) {
  Tabs t = tabs();
  EXPECT_FALSE(discard_tab(t, 1)) << "the active tab";
  tab().media_playing = true;
  EXPECT_FALSE(discard_tab(t, 0)) << "a reason and not frozen";
  tab().frozen = true;
  tab().scroll_y = 350;
  tab().mem_mb = 120.6;
  tab().zoom = 1.5;
  tab().muted = true;
  ASSERT_TRUE(discard_tab(t, 0)) << "frozen tabs go despite a reason";
  EXPECT_FALSE(tab().webview);
  // The view moves to the retired list and the tab itself stays in place, which is how zoom and
  // mute survive.
  EXPECT_EQ(state.retired_webviews.size(), 1u);
  // The pair is x, then y: x was never set and stays 0, y comes from scroll_y.
  EXPECT_EQ(tab().pending_scroll, std::pair(0.0, 350.0));
  EXPECT_FALSE(tab().frozen);
  EXPECT_EQ(tab().mem_mb, 0);
  EXPECT_EQ(tab().zoom, 1.5);
  EXPECT_TRUE(tab().muted);
  // The host gets the figure the tab had before its own mem_mb was set to zero.
  EXPECT_EQ(host->discards, std::vector<double>{120.6});
  EXPECT_FALSE(discard_tab(t, 0)) << "already asleep";
}

TEST_F(UnloadTest, IdleTabsAreUnloadedWithTheirCount) {
  Tabs t = tabs();
  host->settings_value.idle_minutes = 0;  // counts as one minute
  tab().probed_at = clock.monotonic();
  unload_inactive_tabs(t);
  EXPECT_EQ(host->status, "Нет неактивных вкладок для выгрузки.");
  // Memory is sampled only when there is something to unload.
  EXPECT_EQ(host->samples, 0);
  // Exactly one minute is enough, so the idle limit includes its boundary.
  clock.advance(std::chrono::seconds(60));
  tab().probed_at = clock.monotonic();
  host->memory_mb = 900;
  // Compared as a difference, because opening the tabs in SetUp may already have pushed.
  const int pushes = host->pushes;
  unload_inactive_tabs(t);
  EXPECT_FALSE(tab().webview);
  EXPECT_EQ(host->status, "Выгружено вкладок: 1. Считаю освобождённую память…");
  EXPECT_EQ(host->measuring, 900);
  EXPECT_EQ(host->pushes, pushes + 1);
  EXPECT_TRUE(find_tab(state, second)->webview) << "the active tab stays";
}

}  // namespace
}  // namespace lumra::app::tabs::test
