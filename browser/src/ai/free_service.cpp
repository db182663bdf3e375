// The free public text service: the whole prompt travels in the path of a
// GET request, so the prompt is budgeted by its percent-encoded size.
#include "ai/chat_client.hpp"
#include "base/text.hpp"

namespace lumra::ai {
namespace {

// In bytes after percent-encoding. The closing "Ассистент:" that free_prompt appends comes on top
// and takes 60 more.
constexpr std::size_t kPromptBudget = 7'000;  // encoded header and dialogue
// The instructions and the page text may take at most half of it, so the
// question always has room: a page in Cyrillic (six encoded bytes a
// letter) would otherwise fill the whole budget by itself.
constexpr std::size_t kHeaderBudget = kPromptBudget / 2;
// Counted in characters before encoding, unlike the budgets above.
constexpr std::size_t kSystemChars = 1'500;
constexpr std::size_t kExcerptChars = 180;

bool unreserved(unsigned char c) {
  return base::is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The longest prefix, whole characters only, whose encoded size is within
// `budget`.
std::string_view encoded_prefix(std::string_view text, std::size_t budget) {
  std::size_t used = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    // Continuation bytes are taken along with their lead byte, so a character goes in whole or not
    // at all. With a budget of 10, "яя" is cut to one letter: the first costs 6, and both would
    // cost 12.
    std::size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::size_t cost = encoded_size(text.substr(end, next - end));
    if (used + cost > budget) break;
    used += cost;
    end = next;
  }
  return text.substr(0, end);
}

// Joins the system messages, one per line, and cuts them twice: by characters, then by encoded
// size.
std::string header_of(const std::vector<AiMessage>& messages) {
  std::string system;
  for (const AiMessage& m : messages) {
    if (m.role != "system") continue;
    if (!system.empty()) system += '\n';
    system += base::trim(m.content);
  }
  std::string_view text = base::trim(base::utf8_prefix(system, kSystemChars));
  if (text.empty()) return {};
  // The blank line after the header costs 6 encoded bytes, which leaves 3,494 for the text, or 582
  // Cyrillic letters. Trimming after the cut can just make it shorter, so the budget holds.
  text = base::trim_end(encoded_prefix(text, kHeaderBudget - encoded_size("\n\n")));
  return text.empty() ? std::string() : std::string(text) + "\n\n";
}

std::string line_of(const AiMessage& m, std::string_view content) {
  // Any role but "assistant" gets the user's label; free_prompt has already skipped the system
  // messages.
  return std::string(m.role == "assistant" ? "Ассистент: " : "Пользователь: ") + std::string(content) + "\n";
}

std::string excerpt(std::string_view body) { return std::string(base::utf8_prefix(base::trim(body), kExcerptChars)); }

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Unsigned, because a negative char would make the shift below a negative index. The letter
    // "я", bytes D1 8F, becomes "%D1%8F".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::size_t encoded_size(std::string_view text) {
  std::size_t n = 0;
  // Has to agree with percent_encode_component: a space also counts as 3, for "%20".
  for (char c : text) n += unreserved(static_cast<unsigned char>(c)) ? 1 : 3;
  return n;
}

// Walks from the newest message to the oldest, so the current question gets its room first, and
// inserts at the front to restore the order. The text ends with an open "Ассистент:" for the model
// to continue.
std::string free_prompt(const std::vector<AiMessage>& messages) {
  const std::string header = header_of(messages);
  const std::size_t header_size = encoded_size(header);
  std::string lines;  // oldest first
  std::size_t taken = 0;
  bool any = false;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == "system") continue;
    const std::string_view content = base::trim(it->content);
    if (content.empty()) continue;
    const std::size_t used = header_size + taken;
    // Guards the unsigned subtraction. The header takes at most 3,500, so the newest line has at
    // least 3,500 to fill.
    const std::size_t budget = used > kPromptBudget ? 0 : kPromptBudget - used;
    std::string line = line_of(*it, content);
    if (encoded_size(line) > budget) {
      // Older lines give way; the current question is cut to what fits.
      if (any) break;
      // The label and the newline are paid for before the text. For a user's line they cost 81:
      // twelve letters at 6, then colon, space and newline at 3.
      const std::size_t frame = encoded_size(line_of(*it, ""));
      line = line_of(*it, base::trim_end(encoded_prefix(content, budget > frame ? budget - frame : 0)));
    }
    // Measured again because the line may have been cut.
    taken += encoded_size(line);
    lines.insert(0, line);
    any = true;
  }
  // A header alone makes no prompt; ask_free_service reports the empty text as an empty request.
  if (!any) return {};
  return header + lines + "\nАссистент:";
}

std::string free_ai_status_message(std::uint16_t status, std::string_view body) {
  switch (status) {
    case 401:
    case 403: return "Бесплатный AI временно закрыл доступ. Попробуй позже.";
    case 414: return "Запрос к AI получился слишком длинным. Сократи текст и попробуй ещё раз.";
    case 429:
      return "Бесплатный лимит LUMRA AI исчерпан. Попробуй позже — ключи и платные тарифы не включаются сами.";
    default: break;
  }
  if (status >= 500 && status <= 599) return "Сервер бесплатного AI временно недоступен. Попробуй позже.";
  // The remaining statuses quote the start of the body. Both callers pass valid UTF-8 or an empty
  // text.
  const std::string text = excerpt(body);
  if (text.empty()) return "AI ответил ошибкой " + std::to_string(status) + ".";
  return "AI ответил ошибкой " + std::to_string(status) + ": " + text;
}

ChatOutcome read_free_answer(long status, std::string_view body) {
  if (!base::is_valid_utf8(body)) {
    return std::unexpected(std::string("не удалось прочитать ответ AI: ответ не в UTF-8"));
  }
  // Narrower than the caller's test: a 204 or a 302 also ends as an error text.
  if (status != 200) return std::unexpected(free_ai_status_message(static_cast<std::uint16_t>(status), body));
  const std::string_view text = base::trim(body);
  if (text.empty()) return std::unexpected(std::string("AI вернул пустой ответ. Попробуй переформулировать вопрос."));
  // A status of 200 does not settle it: a text that opens with "error" or "<html", in any letter
  // case, is reported as a failure. Comparing five bytes is enough because both words are ASCII.
  if (text.size() >= 5) {
    const std::string head = base::to_ascii_lower(text.substr(0, 5));
    if (head == "error" || head == "<html") return std::unexpected("Бесплатный AI временно недоступен: " + excerpt(text));
  }
  return ChatAnswer{std::string(base::utf8_prefix(text, kAnswerChars)), std::string(kFreeModelLabel)};
}

}  // namespace lumra::ai
