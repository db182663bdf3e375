// The UI push: which pushes carry the three long lists, and the particle
// scripts sent to new-tab pages.

#include "app/state/ui_push.hpp"
#include "app_state/state_fixture.hpp"

namespace lumra::app::test {
namespace {

// Which of the three lists a render object carries, as "hbd" letters.
std::string lists_of(const nlohmann::json& vm) {
  std::string out;
  if (vm.contains("history")) out += 'h';
  if (vm.contains("bookmarks")) out += 'b';
  if (vm.contains("downloads")) out += 'd';
  return out;
}

class UiPush : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    make_app();
    // The engine starts the UI document after the view is made: whatever
    // was pushed before reached no document.
    views().fire_load(app().chrome->id(), platform::LoadStage::started, "lumra://ui/");
  }
  std::string push() {
    state::sync_chrome_ui(app(), bridge());
    return lists_of(last_render());
  }
};

TEST_F(UiPush, ListsTravelOnlyWhenChangedAndAfterEveryNewDocument) {
  EXPECT_EQ(push(), "hbd") << "the first push carries every list, empty ones too";
  EXPECT_EQ(last_render()["history"], nlohmann::json::array());
  EXPECT_EQ(push(), "");

  app().store.history.push_back({"https://a.test/", "A", 1});
  EXPECT_EQ(push(), "h");
  EXPECT_EQ(push(), "");

  app().store.bookmarks.push_back({"https://a.test/", "A"});
  EXPECT_EQ(push(), "b");
  app().store.bookmarks.clear();
  EXPECT_EQ(push(), "b");
  EXPECT_EQ(last_render()["bookmarks"], nlohmann::json::array());

  downloads::DlEntry d;
  d.id = 1;
  app().downloads.list.push_back(d);
  EXPECT_EQ(push(), "d");
  app().downloads.list[0].tab = 42;  // not shown: no resend
  EXPECT_EQ(push(), "");
  app().downloads.list[0].bytes = 10;
  EXPECT_EQ(push(), "d");

  // The UI page reloaded: what it had is gone, so everything travels again.
  state::ui_document_loaded(bridge());
  EXPECT_EQ(push(), "hbd");
  EXPECT_EQ(push(), "");

  // "ready" from the page (render is defined now) brings a full push itself.
  const auto before = renders().size();
  state::ui_page_ready(app(), bridge());
  ASSERT_EQ(renders().size(), before + 1);
  EXPECT_EQ(lists_of(last_render()), "hbd");
}

TEST_F(UiPush, TheUiViewLoadingOrLosingItsDocumentResendsEverything) {
  EXPECT_EQ(push(), "hbd");
  EXPECT_EQ(push(), "");
  views().fire_load(app().chrome->id(), platform::LoadStage::started, "lumra://ui/");
  EXPECT_EQ(push(), "hbd");
  EXPECT_EQ(push(), "");
  // A lost process: the document comes again, and its "ready" brings everything.
  views().fire_process_failed(app().chrome->id(), platform::ProcessFailure::crashed);
  state::ui_page_ready(app(), bridge());
  EXPECT_EQ(lists_of(last_render()), "hbd");
}

TEST_F(UiPush, HistoryOlderThanTheNewest150DoesNotResend) {
  for (std::uint64_t i = 0; i < 200; ++i) app().store.history.push_back({"https://h.test/", "t", i});
  EXPECT_EQ(push(), "hbd");
  app().store.history[10].title = "renamed";
  EXPECT_EQ(push(), "");
  app().store.history[199].title = "renamed";
  EXPECT_EQ(push(), "h");
}

TEST_F(UiPush, AFailedRenderMakesTheNextPushCarryEverything) {
  EXPECT_EQ(push(), "hbd");
  views().script_responder = [](const platform::fake::ViewRecord&, const platform::fake::ScriptCall& call)
      -> std::optional<platform::ScriptResult> {
    if (call.source.starts_with("window.render")) return std::unexpected(std::string("render threw"));
    return std::nullopt;
  };
  EXPECT_EQ(push(), "");
  loop.run_pending();  // the failure arrives
  views().script_responder = nullptr;
  EXPECT_EQ(push(), "hbd");
  loop.run_pending();
  EXPECT_EQ(push(), "");
}

TEST_F(UiPush, AFailureAnsweredForAnOlderDocumentIsIgnored) {
  EXPECT_EQ(push(), "hbd");
  views().script_responder = [](const platform::fake::ViewRecord&, const platform::fake::ScriptCall& call)
      -> std::optional<platform::ScriptResult> {
    if (call.source.starts_with("window.render")) return std::unexpected(std::string("document gone"));
    return std::nullopt;
  };
  EXPECT_EQ(push(), "");
  state::ui_document_loaded(bridge());
  views().script_responder = nullptr;
  EXPECT_EQ(push(), "hbd");
  loop.run_pending();  // the old document's failure comes late
  EXPECT_EQ(push(), "");
}

// Pause and dim scripts sent to the new-tab tab so far.
std::vector<std::string> particle_calls(platform::fake::ViewRecord& r) {
  std::vector<std::string> out;
  for (const auto& s : r.scripts) {
    if (s.source.find("Particles") != std::string::npos) out.push_back(s.source);
  }
  return out;
}

TEST_F(UiPush, ParticleScriptsGoOnlyToNewTabPagesAndOnlyOnChange) {
  auto& s = app().store.settings;
  s.particles_pause_settings = true;
  s.particles_pause_minimized = false;
  s.particles_pause_battery = true;
  s.particles_focus_dim = true;
  app().tabs.on_ac = 2;  // unknown power: the battery rule does not apply
  const auto ntp = open_tab("lumra://newtab");
  const auto web = open_tab("https://a.test/");
  push();
  EXPECT_TRUE(particle_calls(tab_record(ntp)).empty());

  app().ui.open_panel = "settings";
  push();
  push();
  app().ui.open_panel.reset();
  push();
  app().tabs.layout.page_fullscreen_tab = web;
  push();
  EXPECT_EQ(particle_calls(tab_record(ntp)),
            (std::vector<std::string>{"window.__lumraPauseParticles && window.__lumraPauseParticles(true)",
                                      "window.__lumraPauseParticles && window.__lumraPauseParticles(false)",
                                      "window.__lumraParticlesDim && window.__lumraParticlesDim(true)"}));
  EXPECT_TRUE(particle_calls(tab_record(web)).empty());

  app().tabs.on_ac = 0;  // on battery now
  push();
  EXPECT_EQ(particle_calls(tab_record(ntp)).back(),
            "window.__lumraPauseParticles && window.__lumraPauseParticles(true)");
}

TEST_F(UiPush, ThrottledPushWaitsOutItsInterval) {
  push();
  const auto n = renders().size();
  state::push_state_throttled(app(), bridge(), false);
  EXPECT_EQ(renders().size(), n);
  state::push_state_throttled(app(), bridge(), true);
  EXPECT_EQ(renders().size(), n + 1);
  clock.advance(std::chrono::milliseconds(300));
  state::push_state_throttled(app(), bridge(), false);
  EXPECT_EQ(renders().size(), n + 2);
}

}  // namespace
}  // namespace lumra::app::test
