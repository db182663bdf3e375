// The configured provider: the request it sends, the answers it reads, and
// the exchange with a stand-in service on 127.0.0.1.
#include <gtest/gtest.h>

#include "ai/chat_client.hpp"
#include "ai_stand_in.hpp"

namespace lumra::ai {
namespace {

using testing::AiStandIn;
using namespace std::chrono_literals;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Covers what JSON has to escape (quote, backslash, line feed, control byte) next to Cyrillic,
// which has to stay as it is. The space after \x01 also ends the hex escape.
const std::vector<AiMessage> kMessages = {{"system", "Ты \"бот\""}, {"user", "a\\b\nc\x01 ж"}};

ChatRequest to_provider(std::string endpoint, std::string key, std::string model = "my-model") {
  ChatRequest r;
  r.endpoint = std::move(endpoint);
  r.key = std::move(key);
  r.model = std::move(model);
  r.messages = kMessages;
  return r;
}

// Keys are in alphabetical order at both levels, content before role and messages before model, so
// the body can be compared as a plain string here and in the exchange below.
TEST(AiProvider, TheBodyIsCompactSortedJsonWithCyrillicAsItIs) {
  EXPECT_EQ(provider_body(kMessages, "gpt-4o-mini"),
            R"({"messages":[{"content":"Ты \"бот\"","role":"system"},{"content":"a\\b\nc\u0001 ж","role":"user"}],)"
            R"("model":"gpt-4o-mini","temperature":0.7})");
  EXPECT_EQ(provider_body({}, "m"), R"({"messages":[],"model":"m","temperature":0.7})");
}

// Trailing slashes don't count, and the suffix is added only when it isn't there yet: "///"
// shrinks to nothing and becomes just "/chat/completions", while an endpoint that is already
// complete is not extended twice.
TEST(AiProvider, TheAddressEndsInExactlyOneChatCompletions) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://api.test/v1", "https://api.test/v1/chat/completions"},
      {"https://api.test/v1/", "https://api.test/v1/chat/completions"},
      {"https://api.test/v1/chat/completions", "https://api.test/v1/chat/completions"},
      {"https://api.test/v1/chat/completions///", "https://api.test/v1/chat/completions"},
      {"/chat/completions", "/chat/completions"},
      {"///", "/chat/completions"},
  };
  for (const auto& [endpoint, address] : cases) EXPECT_EQ(provider_address(endpoint), address) << endpoint;
}

TEST(AiProvider, TheKeyTravelsOnlyOverHttpsOrToThisMachine) {
  const std::pair<std::string, bool> cases[] = {
      {"https://api.test/v1/chat/completions", true},
      {"HTTPS://API.TEST/chat/completions", true},
      {"http://127.0.0.1:8080/chat/completions", true},
      {"http://127.5.0.1/chat/completions", true},
      {"http://localhost:11434/v1/chat/completions", true},
      {"http://api.test/chat/completions", false},
      {"http://127.0.0.1.evil.test/chat/completions", false},
      {"http://10.0.0.1/chat/completions", false},
      {"ftp://api.test/chat/completions", false},
      {"/chat/completions", false},
  };
  for (const auto& [address, allowed] : cases) {
    // The function returns the refusal's text, so an empty result means the key may be sent.
    EXPECT_EQ(!key_transport_refusal(address).has_value(), allowed) << address;
  }
}

TEST(AiProvider, AnswersAreReadIntoAnAnswerOrARussianError) {
  struct Case {
    std::string body;
    ChatOutcome outcome;
  };
  const auto fail = [](std::string text) { return ChatOutcome(std::unexpected(std::move(text))); };
  // A model that isn't a string, such as 7, falls back to the requested name. An error is quoted
  // only from an object with a message; a bare string ends as a missing answer. Null content
  // counts as missing too, while blank content is reported as an empty answer.
  const Case cases[] = {
      {R"({"choices":[{"message":{"content":"  Привет \n"}}],"model":"served-1"})", ChatAnswer{"Привет", "served-1"}},
      {R"({"choices":[{"message":{"content":"ok"}}],"model":7})", ChatAnswer{"ok", "my-model"}},
      {R"({"error":{"message":"Invalid key"}})", fail("Провайдер: Invalid key")},
      {R"({"error":"Invalid key"})", fail("В ответе нет choices[0].message.content")},
      {R"({"choices":[{"message":{"content":" \n "}}]})", fail("Провайдер вернул пустой ответ.")},
      {R"({"choices":[]})", fail("В ответе нет choices[0].message.content")},
      {R"({"choices":[{"message":{"content":null}}]})", fail("В ответе нет choices[0].message.content")},
      {R"([1,2])", fail("В ответе нет choices[0].message.content")},
      {"\xff\xfe", fail("Не смог прочитать ответ провайдера: ответ не в UTF-8")},
  };
  for (const Case& c : cases) {
    const ChatOutcome got = read_provider_answer(c.body, "my-model");
    ASSERT_EQ(got.has_value(), c.outcome.has_value()) << c.body;
    if (got) {
      EXPECT_EQ(got->answer, c.outcome->answer) << c.body;
      EXPECT_EQ(got->model_label, c.outcome->model_label) << c.body;
    } else {
      EXPECT_EQ(got.error(), c.outcome.error()) << c.body;
    }
  }
  const ChatOutcome not_json = read_provider_answer("<html>", "m");
  ASSERT_FALSE(not_json);
  // Only the start is compared, because details of the parse failure follow it.
  EXPECT_TRUE(not_json.error().starts_with("Провайдер вернул не JSON: ")) << not_json.error();
}

class AiProviderExchange : public ::testing::Test {
 protected:
  // The path is part of the endpoint, so each test chooses how much of the final address it
  // supplies.
  ChatOutcome ask(const std::string& path, const std::string& key, std::optional<std::chrono::milliseconds> timeout = {}) {
    ChatRequest r = to_provider(service.base() + path, key);
    r.timeout = timeout;
    return ai_chat_request(r);
  }
  AiStandIn service;
};

TEST_F(AiProviderExchange, TheRequestCarriesTheBodyTheAgentAndTheKey) {
  service.answer(repeat("я", 30'000), "served-model");
  const ChatOutcome got = ask("/v1/", "sk-local");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->answer, repeat("я", 24'000));  // the answer's cap
  EXPECT_EQ(got->model_label, "served-model");

  ASSERT_EQ(service.seen().size(), 1u);
  const AiStandIn::Seen seen = service.seen().front();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/v1/chat/completions");
  EXPECT_EQ(seen.body, provider_body(kMessages, "my-model"));
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("User-Agent"), "LUMRA/1.3.2");
  EXPECT_EQ(seen.header("Authorization"), "Bearer sk-local");
}

// Without a key the header is left out altogether, rather than sent as "Bearer" with nothing after
// it.
TEST_F(AiProviderExchange, AnEmptyKeySendsNoAuthorizationHeader) {
  service.answer("ok");
  ASSERT_TRUE(ask("/v1/chat/completions", ""));
  ASSERT_EQ(service.seen().size(), 1u);
  EXPECT_FALSE(service.seen().front().has_header("Authorization"));
  EXPECT_EQ(service.seen().front().target, "/v1/chat/completions");
}

TEST_F(AiProviderExchange, FailuresBecomeTheUsersTexts) {
  struct Case {
    AiStandIn::Reply reply;
    std::string text;
  };
  // The quoted body stops at 220 characters, and one that isn't valid UTF-8 is left out, so
  // nothing follows the colon. An error object is reported even under status 200. A body over 2 MB
  // is refused as a whole, not cut to the cap.
  const Case cases[] = {
      {AiStandIn::with(401, repeat("x", 300)), "Провайдер ответил кодом 401: " + repeat("x", 220)},
      {AiStandIn::with(429, "\xff"), "Провайдер ответил кодом 429: "},
      {AiStandIn::with(200, R"({"error":{"message":"model not found"}})"), "Провайдер: model not found"},
      {AiStandIn::with(200, std::string(3 * 1024 * 1024, 'x')), "Не смог прочитать ответ провайдера: ответ больше 2 МБ"},
  };
  for (const Case& c : cases) {
    service.reply(c.reply);
    const ChatOutcome got = ask("/v1", "");
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.text);
  }
}

TEST_F(AiProviderExchange, ASilentServiceEndsAtTheTimeLimitAndAClosedPortAtOnce) {
  service.reply(AiStandIn::silence());
  const ChatOutcome late = ask("/v1", "", 1s);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "Нет связи с провайдером: время ожидания истекло");

  // Needs port 9 on this machine to have no listener. The reason after the colon is left
  // unchecked.
  const ChatOutcome closed = ai_chat_request(to_provider("http://127.0.0.1:9/v1", ""));
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().starts_with("Нет связи с провайдером: ")) << closed.error();
}

TEST_F(AiProviderExchange, TheKeyIsNeverCarriedAlongARedirect) {
  AiStandIn elsewhere;
  elsewhere.answer("stolen");
  service.reply(AiStandIn::redirect(307, elsewhere.base() + "/v1/chat/completions"));
  const ChatOutcome got = ask("/v1", "sk-local");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("Провайдер ответил перенаправлением (код 307)")) << got.error();
  EXPECT_EQ(service.seen().size(), 1u);
  EXPECT_TRUE(elsewhere.seen().empty());
}

TEST_F(AiProviderExchange, TheKeyIsNotSentOverPlainHttpToAnotherMachine) {
  const ChatOutcome got =
      ai_chat_request(to_provider("http://ai.invalid/v1", "sk-local"));
  ASSERT_FALSE(got);
  // The .invalid domain is reserved and never resolves, so getting the refusal's text instead of a
  // connection error shows that the address is checked first. The check sees the completed
  // address, with /chat/completions added.
  EXPECT_EQ(got.error(), *key_transport_refusal("http://ai.invalid/v1/chat/completions"));
  // The message is shown to the user, so it must not quote the key.
  EXPECT_EQ(got.error().find("sk-local"), std::string::npos);
}

}  // namespace
}  // namespace lumra::ai
