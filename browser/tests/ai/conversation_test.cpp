// The conversation's caps and what one request carries.
#include <gtest/gtest.h>

#include "ai/conversation.hpp"
#include "base/text.hpp"

namespace lumra::ai {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The cap counts characters, not bytes: "ж" takes two bytes in UTF-8, so 18,000 bytes go in and
// 16,000 come out. Text with nothing left after trimming, the no-break space included, yields no
// question at all rather than an empty one.
TEST(AiConversation, AQuestionIsTrimmedAndCutToEightThousandCharacters) {
  struct Case {
    std::string text;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {" \n\t\u00a0", std::nullopt},
      {"", std::nullopt},
      {"  привет \n", "привет"},
      {repeat("ж", 9'000), repeat("ж", 8'000)},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_question(c.text), c.sent) << c.text.substr(0, 20);
}

TEST(AiConversation, TheFortyFirstMessageDropsTheOldest) {
  std::vector<AiMessage> list;
  // Messages "0" to "40" go in; the last append pushes out "0", so "1" leads and the list holds
  // 40.
  for (int i = 0; i < 41; ++i) append_capped(list, {"user", std::to_string(i)});
  ASSERT_EQ(list.size(), kHistoryMax);
  EXPECT_EQ(list.front().content, "1");
  EXPECT_EQ(list.back().content, "40");
}

TEST(AiConversation, ARequestCarriesTheInstructionsThePageTextAndTheLastEighteenEntries) {
  std::vector<AiMessage> history;
  // Of entries 0 to 29 the last eighteen are 12 to 29, which with the instructions make 19
  // messages. The page text adds a second system message right after the instructions and takes no
  // place from the eighteen, hence 20.
  for (int i = 0; i < 30; ++i) history.push_back({i % 2 ? "assistant" : "user", std::to_string(i)});

  const auto plain = request_messages(history, std::nullopt);
  ASSERT_EQ(plain.size(), 19u);
  EXPECT_EQ(plain[0].role, "system");
  EXPECT_EQ(plain[0].content,
            "Ты LUMRA AI — быстрый встроенный помощник браузера LUMRA. Отвечай кратко и по делу на языке "
            "пользователя; код и шаги — только когда просят. Не выдумывай факты и не проси пароли.");
  EXPECT_EQ(plain[1].content, "12");
  EXPECT_EQ(plain.back().content, "29");

  const auto with_page = request_messages(history, std::string("Текст страницы"));
  ASSERT_EQ(with_page.size(), 20u);
  EXPECT_EQ(with_page[1], (AiMessage{"system", "Пользователь явно разрешил использовать текст открытой страницы "
                                               "как контекст. Вот этот текст:\n\nТекст страницы"}));
  EXPECT_EQ(with_page.back().content, "29");

  // A history shorter than eighteen goes whole, with no padding.
  const auto short_list = request_messages({{"user", "один"}}, std::nullopt);
  ASSERT_EQ(short_list.size(), 2u);
  EXPECT_EQ(short_list.back().content, "один");
}

}  // namespace
}  // namespace lumra::ai
