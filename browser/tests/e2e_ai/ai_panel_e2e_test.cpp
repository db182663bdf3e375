// The AI panel as a person uses it: the question typed into the panel goes
// to the configured service (a stand-in on 127.0.0.1) with the key, the
// answer shows in the panel, the page's text goes along once attached, and
// clearing empties the panel and the saved conversation.
#include <nlohmann/json.hpp>

#include "ai_stand_in.hpp"
#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using AiPanel = UiSession;

const char* const kMessages = "document.querySelectorAll('[data-panel=ai] [data-testid=ai-message]')";

std::string last_answer_is(const std::string& text) {
  return "(function(){var m=" + std::string(kMessages) + ";var a=m[m.length-1];return !!a&&a.dataset.role==='assistant'&&"
         "a.querySelector('.ai-text').textContent===" + json(text).dump() + ";})()";
}

TEST_F(AiPanel, AQuestionIsAnsweredInThePanelWithThePageTextAndTheConversationIsCleared) {
  testing::AiStandIn service;
  service.answer("Ответ стенда: 4", "stand-model");
  LocalSite site;
  site.page("doc", "Документ", "<p>Секретный рецепт пирога</p>");
  prepare_settings({{"ai_endpoint", service.base() + "/v1"}, {"ai_model_custom", "stand-model"}, {"ai_key", "sk-e2e"}});
  auto p = start({site.url("doc")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["title"] == "Документ"; }));

  // The panel opens from the browser's menu.
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-ai"))));
  ASSERT_TRUE(press(*p, testid("menu-ai")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "ai"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("ai-input"))));

  // The page's text first, by the panel's button.
  ASSERT_TRUE(press(*p, testid("ai-context")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["aiContextChars"].get<int>() > 0; }));
  EXPECT_TRUE(wait_ui(*p, shown(testid("ai-context-drop"))));

  ASSERT_TRUE(press(*p, testid("ai-input")));
  keys("What is 2+2?");
  key("Return");
  ASSERT_TRUE(service.wait_seen(1));
  ASSERT_TRUE(wait_ui(*p, last_answer_is("Ответ стенда: 4")));
  const json answered = state(*p);
  EXPECT_EQ(answered["view_model"]["aiModel"], "stand-model");
  EXPECT_EQ(answered["view_model"]["aiBusy"], false);
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=ai-input]').value"), "");
  // For people to look at.
  (void)ask(*p, {{"op", "screenshot"}, {"path", (std::filesystem::path(LUMRA_SHOTS_DIR) / "ai_panel_answer.png").string()}});

  const auto seen = service.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-e2e");
  const json body = json::parse(seen[0].body);
  EXPECT_EQ(body["model"], "stand-model");
  ASSERT_EQ(body["messages"].size(), 3u);
  EXPECT_NE(body["messages"][1]["content"].get<std::string>().find("Секретный рецепт пирога"), std::string::npos);
  EXPECT_EQ(body["messages"][2], (json{{"content", "What is 2+2?"}, {"role", "user"}}));

  // The conversation is in the profile until the panel clears it.
  const auto saved = [&] {
    const json store = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
    return store.is_discarded() ? json() : store["ai_history"];
  };
  EXPECT_EQ(saved().size(), 2u);
  ASSERT_TRUE(press(*p, testid("ai-clear")));
  ASSERT_TRUE(wait_ui(*p, std::string(kMessages) + ".length===0"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["aiMessages"].empty(); }));
  EXPECT_TRUE(saved().empty());
  finish(*p);
}

TEST_F(AiPanel, AFailingServiceShowsItsErrorInThePanel) {
  testing::AiStandIn service;
  service.reply(testing::AiStandIn::with(401, R"({"error":{"message":"bad key"}})"));
  prepare_settings({{"ai_endpoint", service.base() + "/v1"}, {"ai_model_custom", "m"}});
  auto p = start();
  // Asked in the panel with the feature's own command, as a shortcut does.
  ask(*p, {{"op", "command"}, {"text", json{{"cmd", "panel"}, {"name", "ai"}}.dump()}});
  ASSERT_TRUE(wait_ui(*p, shown(testid("ai-input"))));
  ASSERT_TRUE(press(*p, testid("ai-input")));
  keys("hello");
  ASSERT_TRUE(press(*p, testid("ai-send")));
  const std::string text = "Провайдер ответил кодом 401: {\"error\":{\"message\":\"bad key\"}}";
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=ai-error]').textContent===" + json(text).dump()));
  // The question stays in the conversation.
  EXPECT_EQ(ui(*p, std::string(kMessages) + ".length"), 1);
  EXPECT_FALSE(service.seen().front().has_header("Authorization"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
