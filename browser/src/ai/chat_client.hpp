#pragma once

// One list of chat messages in, one answer out: either a service the user
// configured (the OpenAI-compatible chat-completions interface) or, with no
// endpoint set, the free public text service. Blocking; runs on the AI
// worker thread and keeps no state. Every failure is a ready Russian text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records.hpp"

namespace lumra::ai {

using storage::AiMessage;

inline constexpr std::string_view kFreeServiceBase = "https://text.pollinations.ai/";
inline constexpr std::string_view kFreeModel = "openai-fast";
inline constexpr std::string_view kFreeModelLabel = "GPT-OSS 20B Fast";
inline constexpr std::size_t kAnswerChars = 24'000;
inline constexpr std::chrono::seconds kProviderTimeout{90};
inline constexpr std::chrono::seconds kFreeTimeout{45};

struct ChatAnswer {
  std::string answer;
  std::string model_label;
};
using ChatOutcome = std::expected<ChatAnswer, std::string>;

struct ChatRequest {
  std::string endpoint;  // trimmed; empty: the free service
  std::string key;       // trimmed
  std::string model;     // trimmed
  std::vector<AiMessage> messages;
  // Where the free service lives (tests point it at 127.0.0.1).
  std::string free_base = std::string(kFreeServiceBase);
  // Replaces the service's time limit (tests).
  std::optional<std::chrono::milliseconds> timeout;
};

[[nodiscard]] ChatOutcome ai_chat_request(const ChatRequest& request);

// --- The configured provider ------------------------------------------------

// The endpoint without trailing slashes, ending in exactly one
// "/chat/completions".
[[nodiscard]] std::string provider_address(std::string_view endpoint);
// The request body: compact JSON, members sorted.
[[nodiscard]] std::string provider_body(const std::vector<AiMessage>& messages, std::string_view model);
// Why the key may not go to this address (plain http to another machine);
// none when it may. The key never leaves over an unencrypted link.
[[nodiscard]] std::optional<std::string> key_transport_refusal(std::string_view address);
// The outcome of an answer with a status below 400.
[[nodiscard]] ChatOutcome read_provider_answer(std::string_view body, std::string_view model);

// --- The free service -------------------------------------------------------

// Byte by byte: unreserved ASCII copied, space "%20", the rest "%XX".
[[nodiscard]] std::string percent_encode_component(std::string_view text);
// The length `percent_encode_component` gives.
[[nodiscard]] std::size_t encoded_size(std::string_view text);
// The whole prompt within the service's budget; empty when no dialogue
// line is left.
[[nodiscard]] std::string free_prompt(const std::vector<AiMessage>& messages);
[[nodiscard]] std::string free_ai_status_message(std::uint16_t status, std::string_view body);
// The outcome of an answer with a status below 400.
[[nodiscard]] ChatOutcome read_free_answer(long status, std::string_view body);

}  // namespace lumra::ai
