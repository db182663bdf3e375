/*
 * Runs the tab functions through the real AppTabsHost, to check what it does in the app for them:
 * choosing a view's route and proxy, writing the session and dropping data other features keep for
 * a closed tab. The fixture has its own TabsState, so tabs are looked up in `state`, while the
 * session and feature data are read from app().
 */
#include "app/app_fixture.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "platform/view_extras/fake_view_extras.hpp"
#include "storage/session_file.hpp"

namespace lumra::app::tabs {
namespace {

class AppTabsHostTest : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The raw pointer is taken before ownership moves to install_view_extras(), which returns the
    // earlier extras for TearDown().
    auto extras = std::make_unique<platform::fake::FakeViewExtras>();
    fake_extras = extras.get();
    previous = platform::install_view_extras(std::move(extras));
    make_app();
    host = std::make_unique<AppTabsHost>(app(), state);
  }
  void TearDown() override {
    // Open and retired views are destroyed while the fake extras are still installed; only then
    // are the earlier ones put back.
    state.list.clear();
    state.retired_webviews.clear();
    (void)platform::install_view_extras(std::move(previous));
  }
  Tabs tabs() { return Tabs{state, *host}; }

  TabsState state;
  std::unique_ptr<AppTabsHost> host;
  platform::fake::FakeViewExtras* fake_extras = nullptr;
  std::unique_ptr<platform::ViewExtras> previous;
};

TEST_F(AppTabsHostTest, TabsOpenInTheProfilesRouteAndTheSessionIsWritten) {
  Tabs t = tabs();
  (void)new_tab_full(t, "https://a.test/", true, false, false, false);
  ASSERT_EQ(state.list.size(), 1u);
  const auto& rec = views().record(state.list[0].webview->id());
  EXPECT_EQ(rec.options.route, app().web_route);
  EXPECT_FALSE(fake_extras->proxies().contains(rec.id));
  // The UI page covers the client area.
  EXPECT_EQ(ui_record().bounds.h, window().client_size().h);
  ASSERT_EQ(app().store.session.size(), 1u);
  EXPECT_EQ(app().store.session[0].url, "https://a.test/");
}

TEST_F(AppTabsHostTest, BridgeRouteGetsItsOwnContextAndProxy) {
  // A port alone is enough for a private tab to get a route named after it.
  app().net.vpn.tabs_port = 40999;
  Tabs t = tabs();
  (void)new_tab_full(t, "https://a.test/", true, false, false, true);
  ASSERT_EQ(state.list.size(), 1u);
  const auto& rec = views().record(state.list[0].webview->id());
  EXPECT_EQ(rec.options.route, "vpn-40999");
  EXPECT_TRUE(views().routes().contains("vpn-40999"));
  EXPECT_EQ(fake_extras->proxies().at(rec.id).url, "socks5://127.0.0.1:40999");
  // A private tab never enters the session.
  EXPECT_TRUE(app().store.session.empty());
}

TEST_F(AppTabsHostTest, ClosingDropsWhatOtherFeaturesKeepForTheTab) {
  Tabs t = tabs();
  (void)new_tab_full(t, "https://a.test/", true, false, false, false);
  const std::uint64_t id = state.list[0].id;
  // Both records carry the tab's id, by which closing finds them.
  app().scripts.pending_installs["tok"] = PendingInstall{.token = "tok", .tab = id};
  app().protection.unsafe_page_view = UnsafePageView{id, false};
  close_tab(t, id);
  EXPECT_TRUE(app().scripts.pending_installs.empty());
  EXPECT_FALSE(app().protection.unsafe_page_view.has_value());
  EXPECT_EQ(state.list.size(), 1u);  // the new-tab page
}

}  // namespace
}  // namespace lumra::app::tabs
