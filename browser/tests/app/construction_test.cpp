/*
 * Builds an App over fake windows and views and checks what it holds before and after its first
 * tabs open. make_app turns a profile name and a store into an App, open_first_tabs then fills its
 * tab list from addresses, the saved session or a crash offer, and build_chrome_view makes the UI
 * view. The fixture's make_app normally makes that view too, so the test of the starting order
 * switches this off and calls the steps itself. The profile folders on disk are shared by the
 * tests, which is why some of them remove files when they finish.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/first_tabs.hpp"
#include "storage/profile_paths.hpp"
#include "storage/recovery_file.hpp"
#include "app/ui_document.hpp"
#include "app_fixture.hpp"
#include "support/log_capture.hpp"
#include "assets/assets.hpp"
#include "base/atomic_file.hpp"
#include "storage/data_dir.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;

// Style names are compared exactly, without trimming or case folding: "Chrome" and " apple" both
// fall back to the lumra preset. "helium" is no preset of its own but the chrome one with an added
// class.
TEST(UiDocument, PresetsFollowTheUiStyleExactly) {
  const std::string doc = R"(<body data-ui-preset="__UI_PRESET__">)";
  struct Case {
    const char* style;
    const char* body;
  } cases[] = {
      {"chrome", R"(<body data-ui-preset="chrome">)"},
      {"Chrome", R"(<body data-ui-preset="lumra">)"},
      {"helium", R"(<body data-ui-preset="chrome" class="helium">)"},
      {"firefox", R"(<body data-ui-preset="firefox">)"},
      {"apple", R"(<body data-ui-preset="apple">)"},
      {" apple", R"(<body data-ui-preset="lumra">)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_document(doc, c.style), c.body) << c.style;
}

// ui_document replaces the marker in this very body tag, so the page must keep the tag letter for
// letter. The first marker in the page has to be the one inside the tag, and the search from the
// end of the tag must find no second one.
TEST(UiDocument, TheShippedPageHoldsTheMarkerOnceAndDefinesWhatTheCoreCalls) {
  const std::string_view page = assets::get(assets::kUiPage);
  const std::string marker = R"(<body data-ui-preset="__UI_PRESET__">)";
  const auto at = page.find(marker);
  ASSERT_NE(at, std::string_view::npos);
  EXPECT_EQ(page.find("__UI_PRESET__"), at + marker.find("__UI_PRESET__"));
  EXPECT_EQ(page.find("__UI_PRESET__", at + marker.size()), std::string_view::npos);
  // The core calls these by name from scripts it sends, in the form "window.render &&
  // window.render(...)". With such a guard a renamed function raises no error and the call just
  // does nothing, so the names are checked here. The spelling " = function" is part of the check:
  // an arrow function would fail it.
  for (const char* fn : {"window.render", "window.focusBar", "window.setBlocked", "window.__lumraCtxOpen",
                         "window.__lumraHideCtxMenu", "window.__lumraHideSug", "window.__lumraHideBmMenu",
                         "window.__lumraPlow", "window.usInstalled", "window.usCatalog", "window.usInstallPrompt",
                         "window.usInstallError", "window.usInstallDone", "window.usDownloadDone",
                         "window.usCatalogRefresh"}) {
    EXPECT_NE(page.find(std::string(fn) + " = function"), std::string_view::npos) << fn;
  }
}

class ConstructionTest : public AppFixture {};

TEST_F(ConstructionTest, TheUiViewCoversTheBarsTransparentWithTheChosenLook) {
  storage::Store store = storage::default_store();
  store.settings.ui_style = "firefox";
  make_app({"default", store});
  const auto& ui = ui_record();
  EXPECT_EQ(ui.options.role, platform::ViewRole::ui);
  // These are the bounds asked for at creation, a strip 92 high across the window. The test of the
  // starting order below reads the record's own bounds instead, which by then cover the whole
  // client area.
  EXPECT_EQ(ui.options.bounds, (platform::Rect{0, 0, 1360, 92}));
  EXPECT_EQ(ui.options.background, (platform::Rgba{0, 0, 0, 0}));
  EXPECT_NE(ui.options.html.find(R"(<body data-ui-preset="firefox">)"), std::string::npos);
  EXPECT_EQ(views().routes().at("default").data_dir, storage::profile_dir("default") / "webview");
}

TEST_F(ConstructionTest, AUiViewThatCannotBeMadeIsAFailureNotAnEmptyWindow) {
  auto window = std::make_unique<platform::fake::FakeWindow>(loop, platform::WindowOptions{});
  // Set before the window is moved into the inputs, because the local pointer is null after that.
  window->fake_views().create_fails = true;
  auto queue = std::make_shared<EventQueue>([] {});
  auto [sender, receiver] = make_channel<AppEvent>();
  AppInputs in{std::move(window), EventProxy(queue), std::move(sender), BrowserArgs{}, storage::default_store(),
               "default", base::StartupTrace{}};
  auto built = app_new(std::move(in));
  ASSERT_TRUE(built.has_value()) << "the App needs only the pages' web context: " << built.error();
  // A view that cannot be made comes back as an error value, and the App's chrome pointer stays
  // empty. The App itself was built without trouble, so a caller has to check this second result
  // as well as the first.
  auto ui = build_chrome_view(**built);
  ASSERT_FALSE(ui.has_value());
  EXPECT_EQ(ui.error(), "web view could not be created");
  EXPECT_FALSE((*built)->chrome);
}

TEST_F(ConstructionTest, SeedFilesAreWrittenOnlyWhereMissing) {
  const fs::path scripts = storage::profile_dir("seeded") / "userscripts";
  fs::create_directories(scripts);
  // An empty file still counts as present. The README must therefore stay empty, while the two
  // scripts beside it, which do not exist yet, are written from the built-in assets.
  testing::write_file(scripts / "README.txt", "");
  make_app({"seeded", storage::default_store()});
  EXPECT_EQ(testing::read_file(scripts / "README.txt"), "");
  EXPECT_EQ(testing::read_file(scripts / "music-region.js"), assets::get(assets::kSeedMusicRegion));
  EXPECT_EQ(testing::read_file(scripts / "music-background.js"), assets::get(assets::kSeedMusicBackground));
}

// " warp " is trimmed and accepted, while "WARP" matches no known route and becomes "off", as the
// empty text does. The country is treated differently: " de " is trimmed and also raised to upper
// case, giving "DE".
TEST_F(ConstructionTest, TheVpnRouteIsTakenTrimmedAndCaseSensitive) {
  struct Case {
    const char* saved;
    const char* route;
  } cases[] = {{" warp ", "warp"}, {"WARP", "off"}, {"proxy", "proxy"}, {"", "off"}};
  for (const auto& c : cases) {
    storage::Store store = storage::default_store();
    store.settings.vpn_route = c.saved;
    store.settings.vpn_country = " de ";
    make_app({"default", store});
    EXPECT_EQ(app().net.vpn.route, c.route) << c.saved;
    EXPECT_EQ(app().net.vpn.country, "DE");
  }
}

TEST_F(ConstructionTest, CellsAndStartValuesFollowTheSettings) {
  storage::Store store = storage::default_store();
  store.settings.perm_camera = true;
  store.settings.allow_multi_downloads = true;
  store.settings.download_guard = false;
  store.site_rules.push_back({"cam.test", true, true, std::uint8_t{4}});
  store.ai_history.push_back({"user", "привет"});
  make_app({"default", store});
  // The two permission settings switched on above give the bits 4 and 16, so the cell holds 20.
  // The comparison is exact, so a default that set a further bit would fail here too.
  EXPECT_EQ(app().tabs.cells.perm_defaults->load(), 4 | 16);
  EXPECT_FALSE(app().tabs.cells.download_guard->load());
  EXPECT_EQ(app().tabs.cells.site_perms->lookup("cam.test"), std::uint8_t{4});
  EXPECT_EQ(app().ai.history.size(), 1u);
  EXPECT_EQ(app().ai.model_label, "GPT-OSS 20B Fast");
  EXPECT_EQ(app().net.vpn.warp_status, "Unknown");
  EXPECT_FALSE(app().is_guest);
  // The time of the last check starts at least a minute in the past, so a check that waits for 60
  // seconds to pass is due right after the start.
  EXPECT_GE(app().now() - app().house.warp_checked, std::chrono::seconds(60));
}

TEST_F(ConstructionTest, RulesReachTheEngineAndTabsGetBothPageScripts) {
  make_app();
  // The blocking rules have to reach the engine while the App is being built, before the first tab
  // is opened below.
  ASSERT_FALSE(views().rules_sent().empty());
  EXPECT_FALSE(views().rules_sent().back().blocked_hosts.empty());
  EXPECT_EQ(app().protection.bridge_secret.size(), 48u);
  const auto view = open_tab("https://a.test/");
  const auto& scripts = tab_record(view).options.scripts;
  // The order matters to the checks that follow: first the script for the page's world, then the
  // userscript runtime, then the script for the isolated world. A new page script changes this
  // count and may shift the indexes.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].world, platform::ScriptWorld::page);
  EXPECT_TRUE(scripts[0].only_on.empty());
  // The userscript runtime of the seeded music scripts, for the music sites only.
  EXPECT_EQ(scripts[1].world, platform::ScriptWorld::page);
  EXPECT_NE(scripts[1].source.find("__lumraGmBoot("), std::string::npos);
  EXPECT_NE(std::ranges::find(scripts[1].only_on, "https://*.music.yandex.ru/*"), scripts[1].only_on.end());
  // The pattern for every https site must be missing from the list, or the runtime would start far
  // outside the music sites.
  EXPECT_EQ(std::ranges::find(scripts[1].only_on, "https://*/*"), scripts[1].only_on.end());
  EXPECT_EQ(scripts[2].world, platform::ScriptWorld::isolated);
  EXPECT_TRUE(scripts[2].only_on.empty());
  // The secret lives only in the browser's own world.
  EXPECT_EQ(scripts[0].source.find(app().protection.bridge_secret), std::string::npos);
  // Source in the page world runs beside the site's own code, which can look at what it leaves
  // there. The secret is therefore searched for in all three scripts and may turn up only in the
  // isolated one.
  EXPECT_EQ(scripts[1].source.find(app().protection.bridge_secret), std::string::npos);
  EXPECT_NE(scripts[2].source.find(app().protection.bridge_secret), std::string::npos);
}

TEST_F(ConstructionTest, ProfileColoursNeverWriteOverADamagedProfileList) {
  const fs::path data = storage::resolve_data_dir();
  const fs::path list = data / "profiles.json";
  // Every other profile's name is in the damaged file.
  const std::string damaged = R"({"names": {"work": "Работа", "home": "Дом"}, "names": {}})";
  base::write_file_atomic(list, damaged).value();
  storage::Store store = storage::default_store();
  store.profile_colors = {{"work", "#112233"}};
  testing::LogCapture log;
  make_app({"default", store});
  EXPECT_EQ(testing::read_file(list), damaged);
  // The damaged list is neither renamed to a ".broken" copy nor reported as saved under another
  // name. It stays in place byte for byte, and the log says so.
  EXPECT_FALSE(fs::exists(data / "profiles.json.broken"));
  EXPECT_EQ(log.text().find("сохранён как"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("profiles.json повреждён, оставлен на месте"), std::string::npos) << log.text();

  // A readable list takes the colours it lacks, the names it holds kept.
  base::write_file_atomic(list, R"({"names": {"work": "Работа"}, "colors": {}})").value();
  // The same store is used again, now with a readable list whose "colors" is empty. The colour for
  // "work" is added and the name already in the file survives the rewrite.
  make_app({"default", store});
  const std::string merged = testing::read_file(list);
  EXPECT_NE(merged.find("\"work\": \"#112233\""), std::string::npos) << merged;
  EXPECT_NE(merged.find("Работа"), std::string::npos) << merged;
  // The list lies in the data folder that later tests use too, so it is taken away again.
  fs::remove(list);
}

// The profile id alone makes this a guest session, as the default store is passed unchanged. The
// list then holds a single entry with a fixed name and colour, and no other profile of the data
// folder shows up in it.
TEST_F(ConstructionTest, AGuestSessionListsOnlyItself) {
  make_app({"guest", storage::default_store()});
  EXPECT_TRUE(app().is_guest);
  ASSERT_EQ(app().profiles.list.size(), 1u);
  EXPECT_EQ(app().profiles.list[0].id, "guest");
  EXPECT_EQ(app().profiles.list[0].name, "Гость");
  EXPECT_EQ(app().profiles.list[0].color, "#5f6368");
}

// --- first tabs ----------------------------------------------------------------

class FirstTabsTest : public AppFixture {
 protected:
  // The offer a crashed start keeps would meet the next test of this
  // program in the shared data folder.
  void TearDown() override {
    storage::drop_recovery_file(storage::profile_dir("default"));
    AppFixture::TearDown();
  }
  std::vector<storage::SessionTab> session(int n) {
    std::vector<storage::SessionTab> tabs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) tabs[static_cast<std::size_t>(i)].url = "https://s.test/" + std::to_string(i);
    return tabs;
  }
};

TEST_F(FirstTabsTest, AddressesOpenInOrderAfterTheSavedSessionTheLastActive) {
  storage::Store store = storage::default_store();
  store.session = session(3);
  make_app({"default", store});
  // Three saved tabs take the places 0 to 2 and the two addresses 3 and 4, so the last address, at
  // index 4, is the active one.
  open_first_tabs(app(), {"https://a.test/", "https://b.test/"}, {}, 0);
  ASSERT_EQ(app().tabs.list.size(), 5u);
  EXPECT_EQ(app().tabs.list[0].url, "https://s.test/0");
  EXPECT_EQ(app().tabs.list[3].url, "https://a.test/");
  EXPECT_EQ(app().tabs.active, 4u);
  // With session restoring off only the addresses open.
  store.settings.restore_session = false;
  // The App got its own copy of the store, so the changed setting takes effect only in a newly
  // made App.
  make_app({"default", store});
  open_first_tabs(app(), {"https://a.test/", "https://b.test/"}, {}, 0);
  ASSERT_EQ(app().tabs.list.size(), 2u);
  EXPECT_EQ(app().tabs.list[0].url, "https://a.test/");
  EXPECT_EQ(app().tabs.active, 1u);
}

TEST_F(FirstTabsTest, ACrashedRunOffersItsTabsAndOpensOneBlankTab) {
  storage::Store store = storage::default_store();
  store.session = session(3);
  make_app({"default", store});
  // The offer is worked out first and handed over afterwards. It holds tabs only if the last run
  // crashed, restoring is on and a session was saved, and a non-empty offer makes open_first_tabs
  // open one blank tab instead of the session.
  auto crash = crash_recovery_tabs(true, app().store);
  ASSERT_EQ(crash.size(), 3u);
  testing::LogCapture log;
  open_first_tabs(app(), {}, std::move(crash), 2);
  EXPECT_NE(log.text().find("прошлый запуск завершился аварийно, вкладок в сохранённой сессии: 3"), std::string::npos);
  ASSERT_EQ(app().tabs.list.size(), 1u);
  EXPECT_EQ(app().tabs.list[0].url, kNewTabPage);
  EXPECT_EQ(app().rescue.tabs.size(), 3u);
  // The active index passed with the offer is kept beside its tabs, so that accepting it later can
  // select the same tab. Until the user answers, the offer stays marked as unanswered.
  EXPECT_EQ(app().rescue.active, 2u);
  EXPECT_TRUE(app().rescue.unanswered);
  EXPECT_EQ(app().ui.open_panel, "recovered");
  EXPECT_EQ(app().status, "Прошлый запуск завершился аварийно. Можно восстановить вкладок: 3.");

  // A notice of the load (a damaged file) stays beside the crash notice.
  make_app({"default", store});
  // Set between building the App and opening the tabs, where a notice from loading would stand.
  // The crash text is then added after a space and does not replace it.
  app().status = "Файл сессии повреждён, вкладки не восстановлены.";
  open_first_tabs(app(), {}, crash_recovery_tabs(true, app().store), 0);
  EXPECT_EQ(app().status, "Файл сессии повреждён, вкладки не восстановлены. "
                          "Прошлый запуск завершился аварийно. Можно восстановить вкладок: 3.");

  app().store.settings.restore_session = false;
  // Both conditions are needed: with restoring off a crash offers nothing, and without a crash the
  // three saved tabs of the untouched store are no offer either.
  EXPECT_TRUE(crash_recovery_tabs(true, app().store).empty());
  EXPECT_TRUE(crash_recovery_tabs(false, store).empty());
}

TEST_F(FirstTabsTest, WithoutAddressesTheSavedSessionIsRestored) {
  storage::Store store = storage::default_store();
  store.session = session(2);
  store.session_active = 1;
  make_app({"default", store});
  // The last argument belongs to a crash offer and has no effect here: it is 0, yet tab 1 becomes
  // active, as session_active in the store says.
  open_first_tabs(app(), {}, {}, 0);
  ASSERT_EQ(app().tabs.list.size(), 2u);
  EXPECT_EQ(app().tabs.active, 1u);
}

// At start the first page's web process goes first: its view is made and
// its load asked for before the UI page's view exists. The UI view, made
// right after, lies under the page, covers the window, and gets the whole
// state with the tabs already open; a crash notice opened before it is
// raised with it and takes the keyboard.
TEST_F(FirstTabsTest, TheFirstPagesViewComesBeforeTheUiViewWhichGetsTheWholeState) {
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    bool crashed;
  } cases[] = {
      {"two addresses", {"https://a.test/", "https://b.test/"}, false},
      {"crash recovery", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage::Store store = storage::default_store();
    store.session = session(3);
    store.history.push_back({"https://h.test/", "Была", 1'700'000'000});
    store.bookmarks.push_back({"https://m.test/", "Закладка"});
    AppOptions options{"default", store};
    // Keeps make_app from making the UI view, so the test can make it itself after the first tabs,
    // in the order of a real start.
    options.ui_view = false;
    make_app(std::move(options));
    ASSERT_FALSE(app().chrome);
    const std::size_t before = views().view_ids().size();

    open_first_tabs(app(), c.addresses, c.crashed ? crash_recovery_tabs(true, app().store) : std::vector<storage::SessionTab>{},
                    0);
    std::vector<std::uint64_t> tab_views = views().view_ids();
    // The ids are listed in order of creation, so dropping those counted before leaves exactly the
    // views that opening the tabs has made.
    tab_views.erase(tab_views.begin(), tab_views.begin() + static_cast<std::ptrdiff_t>(before));
    // A tab opened in the background may wait for its view; the active one
    // has its own, loading.
    const Tab& active = app().tabs.list[app().tabs.active];
    ASSERT_TRUE(active.webview);
    ASSERT_NE(std::find(tab_views.begin(), tab_views.end(), active.webview->id()), tab_views.end());
    for (std::uint64_t id : tab_views) {
      EXPECT_EQ(views().record(id).options.role, platform::ViewRole::tab);
      EXPECT_FALSE(views().record(id).loads.empty()) << "the page's load is asked for with its view";
    }
    ASSERT_FALSE(app().chrome) << "no UI view before the first tab's";

    ASSERT_TRUE(build_chrome_view(app()).has_value());
    ASSERT_TRUE(app().chrome);
    const std::uint64_t ui = app().chrome->id();
    EXPECT_EQ(views().view_ids().back(), ui);
    EXPECT_EQ(ui_record().options.role, platform::ViewRole::ui);
    const platform::Size client = window().client_size();
    EXPECT_EQ(ui_record().bounds, (platform::Rect{0, 0, client.w, client.h}));

    ASSERT_FALSE(ui_record().scripts.empty()) << "the new UI view is pushed to";
    const std::string& push = ui_record().scripts.back().source;
    ASSERT_TRUE(push.starts_with("window.render && window.render({")) << push;
    // The state is read from the App's own copy of what it last sent, which saves cutting the JSON
    // out of the script text checked above.
    const auto vm = nlohmann::json::parse(app().ui.last_view_model);
    ASSERT_EQ(vm["tabs"].size(), app().tabs.list.size());
    for (std::size_t i = 0; i < app().tabs.list.size(); ++i)
      EXPECT_EQ(vm["tabs"][i]["url"], app().tabs.list[i].url);
    ASSERT_EQ(vm["history"].size(), 1u) << "every list goes with the first push";
    EXPECT_EQ(vm["bookmarks"].size(), 1u);

    // stacking() lists the views from bottom to top. With a crash the UI view must be last and
    // hold the keyboard, or the notice would lie hidden under the page. Without one the page is on
    // top and has the focus.
    if (c.crashed) {
      EXPECT_EQ(vm["panel"], "recovered");
      EXPECT_EQ(vm["status"], "Прошлый запуск завершился аварийно. Можно восстановить вкладок: 3.");
      EXPECT_EQ(views().stacking().back(), ui) << "the notice shows over the page";
      EXPECT_EQ(views().focused(), ui);
    } else {
      EXPECT_EQ(active.url, "https://b.test/");
      EXPECT_EQ(views().stacking().back(), active.webview->id()) << "the page lies above the UI view";
      EXPECT_EQ(views().focused(), active.webview->id());
    }
  }
}

// The setting is switched on after the App is built and before the first tabs open, since
// open_first_tabs is what reads it. Neither address is loaded: one blank tab opens, and b.test is
// kept as the navigation to do later. There is room for one address only, so a.test is dropped.
TEST_F(FirstTabsTest, APrivateTorSessionKeepsOnlyTheLastAddressForLater) {
  make_app();
  app().net.vpn.private_tor = true;
  open_first_tabs(app(), {"https://a.test/", "https://b.test/"}, {}, 0);
  ASSERT_EQ(app().tabs.list.size(), 1u);
  EXPECT_EQ(app().tabs.list[0].url, kNewTabPage);
  EXPECT_EQ(app().net.pending_navigation, "https://b.test/");
}

}  // namespace
}  // namespace lumra::app::test
