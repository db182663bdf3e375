/*
 * Prepares what is sent to the model: cleans a question, caps the running list and assembles one
 * request. The two caps are independent, so a full list of 40 messages contributes just its last
 * 18 to a request.
 */
#include "ai/conversation.hpp"

#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::ai {

std::optional<std::string> clean_question(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(base::utf8_prefix(trimmed, kQuestionChars));
}

void append_capped(std::vector<AiMessage>& messages, AiMessage message) {
  messages.push_back(std::move(message));
  // The size test also keeps end() - kHistoryMax from pointing before the start of a shorter list.
  if (messages.size() > kHistoryMax) messages.erase(messages.begin(), messages.end() - kHistoryMax);
}

std::string system_prompt() {
  const std::string name = kProductName;
  return "Ты " + name + " AI — быстрый встроенный помощник браузера " + name +
         ". Отвечай кратко и по делу на языке пользователя; код и шаги — только когда просят. "
         "Не выдумывай факты и не проси пароли.";
}

std::vector<AiMessage> request_messages(const std::vector<AiMessage>& history,
                                        const std::optional<std::string>& page_context) {
  std::vector<AiMessage> out;
  out.push_back({"system", system_prompt()});
  if (page_context) {
    out.push_back({"system", "Пользователь явно разрешил использовать текст открытой страницы как контекст. "
                             "Вот этот текст:\n\n" + *page_context});
  }
  // With 25 entries this gives 7, so entries 7 to 24 go out. A shorter history starts at 0, where
  // the bare unsigned subtraction would wrap.
  const std::size_t from = history.size() > kRequestHistory ? history.size() - kRequestHistory : 0;
  out.insert(out.end(), history.begin() + static_cast<std::ptrdiff_t>(from), history.end());
  return out;
}

}  // namespace lumra::ai
