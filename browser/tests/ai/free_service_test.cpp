// The free service: the encoding, the prompt's budget, the status texts,
// the answers, and the exchange with a stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include "ai/chat_client.hpp"
#include "ai/conversation.hpp"
#include "ai_stand_in.hpp"
#include "base/text.hpp"

namespace lumra::ai {
namespace {

using testing::AiStandIn;
using namespace std::chrono_literals;

// Counted in percent-encoded bytes, not characters: a Cyrillic letter is two UTF-8 bytes, each
// written as three characters, so only about 1,166 such letters fit.
constexpr std::size_t kBudget = 7'000;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Encoding works byte by byte, so "ж" becomes two escapes, %D0%B6, and a space becomes %20, not a
// plus sign.
TEST(AiFreeService, PercentEncodingKeepsOnlyUnreservedBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"aZ09-._~", "aZ09-._~"},
      {"a b", "a%20b"},
      {"+&/?=#%", "%2B%26%2F%3F%3D%23%25"},
      {"ж\n", "%D0%B6%0A"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(percent_encode_component(text), encoded) << text;
    // The size has to agree with the encoder exactly, because the budget checks below measure
    // prompts with encoded_size.
    EXPECT_EQ(encoded_size(text), encoded.size()) << text;
  }
}

TEST(AiFreeService, ThePromptStaysWithinItsEncodedBudgetAndAlwaysKeepsTheQuestion) {
  const std::string cyrillic_page = repeat("Текст страницы на русском языке. ", 400);  // 13,200 characters
  std::vector<AiMessage> long_talk;
  // The 300 copies of " a" encode to 1,200 bytes, and with the speaker's name each line comes to
  // roughly 1,275. Five lines and the question make about 6,550; a sixth would pass 7,000, which
  // is why the last case expects five older lines.
  for (int i = 0; i < 18; ++i) long_talk.push_back({i % 2 ? "assistant" : "user", "m" + std::to_string(i) + repeat(" a", 300)});
  long_talk.push_back({"user", "Последний вопрос?"});

  struct Case {
    std::string name;
    std::vector<AiMessage> messages;
    std::string question;        // present whole (or its start when cut)
    bool question_cut = false;
    std::string header_start;    // empty: no header
    std::size_t older_lines = 0;  // dialogue lines before the question
  };
  // The short talk expects two older lines, not three, since the blank user message is left out.
  // The long questions come to over 46,000 encoded bytes, so they must be cut themselves, and then
  // no older line is kept.
  const Case cases[] = {
      {"one question", {{"user", "Привет"}}, "Привет", false, "", 0},
      {"a short talk", {{"system", "  Инструкция "}, {"user", "Вопрос 1"}, {"assistant", "Ответ 1"}, {"user", " "},
                        {"user", "Вопрос 2"}}, "Вопрос 2", false, "Инструкция\n\n", 2},
      {"a Cyrillic page as context", request_messages({{"user", "Что на странице?"}}, cyrillic_page),
       "Что на странице?", false, "Ты LUMRA AI", 0},
      {"a Cyrillic page and a long question",
       request_messages({{"user", "старое"}, {"user", repeat("Вопрос ", 1'200)}}, cyrillic_page), "Вопрос Вопрос",
       true, "Ты LUMRA AI", 0},
      {"a long Cyrillic question alone", {{"assistant", "старое"}, {"user", repeat("ж", 8'000)}}, "жжж", true, "", 0},
      {"a long talk loses its oldest lines", long_talk, "Последний вопрос?", false, "", 5},
  };
  for (const Case& c : cases) {
    const std::string prompt = free_prompt(c.messages);
    ASSERT_TRUE(prompt.ends_with("\n\nАссистент:") || prompt.ends_with("\nАссистент:")) << c.name;
    // Only one line feed is removed with the closing word, so the body still ends with the one
    // that finishes the question's line. The closing word itself isn't counted in the budget
    // checked here.
    const std::string body = prompt.substr(0, prompt.size() - std::string("\nАссистент:").size());
    EXPECT_LE(encoded_size(body), kBudget) << c.name;
    const std::string question_line = "Пользователь: " + c.question;
    // The last user label marks the question, which holds because no test message contains that
    // label itself.
    const auto at = body.rfind("Пользователь: ");
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_TRUE(body.substr(at).starts_with(question_line)) << c.name;
    // A question that fits must be there whole with nothing after it; for a cut one only the start
    // is compared.
    if (!c.question_cut) {
      EXPECT_EQ(body.substr(at), question_line + "\n") << c.name;
    }
    // The header ends with the blank line before the first dialogue line.
    const auto first_line = std::min(body.find("\n\nПользователь: "), body.find("\n\nАссистент: "));
    // If one of the two labels is missing, its npos is the larger value, so std::min picks the
    // label that is there. Adding 2 steps over both line feeds, and the dialogue starts right at a
    // speaker's name.
    const std::size_t header_end = c.header_start.empty() ? 0 : first_line + 2;
    if (c.header_start.empty()) {
      EXPECT_TRUE(body.starts_with("Пользователь: ") || body.starts_with("Ассистент: ")) << c.name;
    } else {
      EXPECT_TRUE(body.starts_with(c.header_start)) << c.name;
      // Instructions and page text together may take at most half the budget, 3,500 encoded bytes,
      // so a long page can't crowd out the question.
      EXPECT_LE(encoded_size(body.substr(0, header_end)), kBudget / 2) << c.name;
    }
    const std::string dialogue = body.substr(header_end);
    std::size_t lines = 0;
    // body.size() - at is the length of the question's line, so cutting that much off the end
    // leaves the older lines. Counting line feeds counts lines because no older message here has
    // one inside.
    for (char ch : dialogue.substr(0, dialogue.size() - (body.size() - at))) lines += ch == '\n';
    EXPECT_EQ(lines, c.older_lines) << c.name;
  }
  EXPECT_EQ(free_prompt({{"user", "Привет"}}), "Пользователь: Привет\n\nАссистент:");
  // Instructions without a non-blank message give an empty prompt, not a header with nothing to
  // answer.
  EXPECT_EQ(free_prompt({{"system", "только инструкция"}, {"user", " \n"}}), "");
}

TEST(AiFreeService, StatusTextsFollowTheStatus) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string text;
  };
  // Statuses with a text of their own drop the body, as the "x" of 401 shows. The others quote it
  // trimmed and cut to 180 characters, and an empty body ends the sentence with a full stop
  // instead of a colon. 500 and 599 check both ends of the server error range.
  const Case cases[] = {
      {401, "x", "Бесплатный AI временно закрыл доступ. Попробуй позже."},
      {403, "", "Бесплатный AI временно закрыл доступ. Попробуй позже."},
      {414, "", "Запрос к AI получился слишком длинным. Сократи текст и попробуй ещё раз."},
      {429, "slow down",
       "Бесплатный лимит LUMRA AI исчерпан. Попробуй позже — ключи и платные тарифы не включаются сами."},
      {500, "", "Сервер бесплатного AI временно недоступен. Попробуй позже."},
      {599, "", "Сервер бесплатного AI временно недоступен. Попробуй позже."},
      {418, "", "AI ответил ошибкой 418."},
      {404, "  not here \n", "AI ответил ошибкой 404: not here"},
      {400, repeat("ы", 200), "AI ответил ошибкой 400: " + repeat("ы", 180)},
  };
  for (const Case& c : cases) EXPECT_EQ(free_ai_status_message(c.status, c.body), c.text) << c.status;
}

TEST(AiFreeService, PlainTextAnswersAreReadOrRefused) {
  struct Case {
    long status;
    std::string body;
    ChatOutcome outcome;
  };
  const auto fail = [](std::string text) { return ChatOutcome(std::unexpected(std::move(text))); };
  // A failure can arrive with status 200, so the start of the text decides: "Error" and "ERROR:
  // overloaded" are refused in either case, while "err" is a normal answer. Quoted failures stop
  // at 180 characters: "<HTML><body>" is 12, leaving 168 of the 300 letters. 204 is refused
  // although it is a success code.
  const Case cases[] = {
      {200, "  Ответ \n", ChatAnswer{"Ответ", "GPT-OSS 20B Fast"}},
      {200, "err", ChatAnswer{"err", "GPT-OSS 20B Fast"}},
      {200, repeat("ё", 30'000), ChatAnswer{repeat("ё", 24'000), "GPT-OSS 20B Fast"}},
      {200, " \n", fail("AI вернул пустой ответ. Попробуй переформулировать вопрос.")},
      {200, "ERROR: overloaded", fail("Бесплатный AI временно недоступен: ERROR: overloaded")},
      {200, "Error", fail("Бесплатный AI временно недоступен: Error")},
      {200, "<HTML><body>" + repeat("z", 300), fail("Бесплатный AI временно недоступен: <HTML><body>" + repeat("z", 168))},
      {204, "x", fail("AI ответил ошибкой 204: x")},
  };
  for (const Case& c : cases) {
    const ChatOutcome got = read_free_answer(c.status, c.body);
    // Must stop the test on a mismatch, since the lines below read the answer or the error of both
    // sides.
    ASSERT_EQ(got.has_value(), c.outcome.has_value()) << c.body.substr(0, 30);
    if (got) {
      EXPECT_EQ(got->answer, c.outcome->answer);
      EXPECT_EQ(got->model_label, c.outcome->model_label);
    } else {
      EXPECT_EQ(got.error(), c.outcome.error());
    }
  }
}

class AiFreeExchange : public ::testing::Test {
 protected:
  // Only free_base is set, with no endpoint or key, and the requests below then arrive as GETs in
  // the free service's form.
  ChatOutcome ask(std::vector<AiMessage> messages, std::optional<std::chrono::milliseconds> timeout = {}) {
    ChatRequest r;
    r.messages = std::move(messages);
    r.free_base = service.base() + "/";
    r.timeout = timeout;
    return ai_chat_request(r);
  }
  AiStandIn service;
};

TEST_F(AiFreeExchange, ThePromptTravelsInThePathWithTheAgentOnly) {
  service.reply(AiStandIn::with(200, "Здравствуй!", "text/plain; charset=utf-8"));
  const ChatOutcome got = ask({{"user", "Привет мир"}});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->answer, "Здравствуй!");
  EXPECT_EQ(got->model_label, "GPT-OSS 20B Fast");
  ASSERT_EQ(service.seen().size(), 1u);
  const AiStandIn::Seen seen = service.seen().front();
  EXPECT_EQ(seen.method, "GET");
  // The target is compared as sent, still encoded: the prompt's colon and line feeds appear as %3A
  // and %0A, and the one bare question mark starts the query.
  EXPECT_EQ(seen.target,
            "/%D0%9F%D0%BE%D0%BB%D1%8C%D0%B7%D0%BE%D0%B2%D0%B0%D1%82%D0%B5%D0%BB%D1%8C%3A%20%D0%9F%D1%80%D0%B8%D0%B2"
            "%D0%B5%D1%82%20%D0%BC%D0%B8%D1%80%0A%0A%D0%90%D1%81%D1%81%D0%B8%D1%81%D1%82%D0%B5%D0%BD%D1%82%3A"
            "?model=openai-fast");
  EXPECT_EQ(seen.header("User-Agent"), "LUMRA/1.3.2");
  EXPECT_FALSE(seen.has_header("Authorization"));
}

TEST_F(AiFreeExchange, ARussianPageAsContextStillAsks) {
  service.reply(AiStandIn::with(200, "ok", "text/plain"));
  // The page encodes to about 74,400 bytes, more than ten times the budget, so it must be cut
  // while the question stays whole. Encoding is bytewise, so the encoded last line can be compared
  // with the target's end.
  const auto messages = request_messages({{"user", "О чём страница?"}}, repeat("Длинный русский текст. ", 600));
  ASSERT_TRUE(ask(messages));
  ASSERT_EQ(service.seen().size(), 1u);
  // "О чём страница?" as the last line before the closing word.
  EXPECT_TRUE(service.seen().front().target.ends_with(
      percent_encode_component("Пользователь: О чём страница?\n\nАссистент:") + "?model=openai-fast"));
}

TEST_F(AiFreeExchange, FailuresBecomeTheUsersTexts) {
  service.reply(AiStandIn::with(429, "Too Many Requests", "text/plain"));
  ChatOutcome got = ask({{"user", "вопрос"}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(),
            "Бесплатный лимит LUMRA AI исчерпан. Попробуй позже — ключи и платные тарифы не включаются сами.");

  service.reply(AiStandIn::silence());
  got = ask({{"user", "вопрос"}}, 1s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "нет связи с бесплатным AI: время ожидания истекло. Проверь интернет и попробуй ещё раз.");

  // Counted afresh because the two requests above, the unanswered one included, are already
  // recorded.
  const std::size_t asked = service.seen().size();
  got = ask({{"user", "  "}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Пустой запрос к AI.");
  EXPECT_EQ(service.seen().size(), asked);  // nothing was sent
}

}  // namespace
}  // namespace lumra::ai
