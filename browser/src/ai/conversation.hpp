#pragma once

// The assistant's conversation as plain data: how a question is cleaned,
// how the running list is capped, and which messages one request carries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records.hpp"

namespace lumra::ai {

using storage::AiMessage;

inline constexpr std::size_t kHistoryMax = 40;         // messages kept in the conversation
inline constexpr std::size_t kRequestHistory = 18;     // conversation entries per request
inline constexpr std::size_t kQuestionChars = 8'000;   // of one question
inline constexpr std::size_t kPageContextChars = 12'000;

// The question as it is sent: trimmed, at most its first 8,000 characters;
// none when nothing is left.
[[nodiscard]] std::optional<std::string> clean_question(std::string_view text);

// Appends and drops the oldest entries beyond the cap.
void append_capped(std::vector<AiMessage>& messages, AiMessage message);

// The assistant's fixed instructions.
[[nodiscard]] std::string system_prompt();

// What one request carries: the instructions, the attached page text when
// there is one, then the last entries of the conversation, oldest first.
[[nodiscard]] std::vector<AiMessage> request_messages(const std::vector<AiMessage>& history,
                                                      const std::optional<std::string>& page_context);

}  // namespace lumra::ai
