/*
 * Sends one chat request over HTTP and turns the outcome into an answer or a text for the user.
 * Both services go through the same steps: build the request, fetch it, report a transport
 * failure, then a status from 400 up, and hand the remaining answers to the matching read
 * function. The checks that need no network come before the fetch.
 */
#include "ai/chat_client.hpp"

#include "base/http_client.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::ai {
namespace {

// In bytes, for the whole address after percent-encoding.
constexpr std::size_t kMaxAddress = 9'000;
constexpr std::size_t kShortPromptChars = 2'500;
// Far above any answer worth showing (the answer itself is capped at
// 24,000 characters); a larger body is refused while it arrives.
constexpr std::size_t kMaxBody = 2 * 1024 * 1024;

// "LUMRA/<version>" for both services.
std::string user_agent() { return std::string(kProductName) + "/" + kVersion; }

// The size named here has to follow kMaxBody.
std::string describe(const base::HttpError& error) {
  switch (error.kind) {
    case base::HttpErrorKind::timeout: return "время ожидания истекло";
    case base::HttpErrorKind::too_large: return "ответ больше 2 МБ";
    default: return error.reason;
  }
}

ChatOutcome ask_provider(const ChatRequest& r) {
  if (r.model.empty()) return std::unexpected(std::string("Укажи модель провайдера, например gpt-4o-mini."));
  base::HttpRequest http;
  http.method = "POST";
  http.url = provider_address(r.endpoint);
  http.body = provider_body(r.messages, r.model);
  http.user_agent = user_agent();
  http.timeout = r.timeout.value_or(kProviderTimeout);
  http.max_body_bytes = kMaxBody;
  http.headers = {{"Content-Type", "application/json"}};
  // Without a key no Authorization header is sent and the client's own redirect limit stays.
  if (!r.key.empty()) {
    // Tests the final address before anything is sent, so a refused one receives neither the key
    // nor the messages.
    if (auto refusal = key_transport_refusal(http.url)) return std::unexpected(*refusal);
    http.headers.emplace_back("Authorization", "Bearer " + r.key);
    // A redirect could carry the key to another origin: the answer to a
    // request with the key is taken as it comes.
    http.max_redirects = 0;
  }
  auto answer = base::http_fetch(http);
  if (!answer) {
    if (answer.error().kind == base::HttpErrorKind::too_large) {
      return std::unexpected("Не смог прочитать ответ провайдера: " + describe(answer.error()));
    }
    return std::unexpected("Нет связи с провайдером: " + describe(answer.error()));
  }
  if (answer->status >= 400) {
    // A body that is not UTF-8 counts as empty, so the message keeps the code and drops the
    // unreadable text.
    const std::string_view body = base::is_valid_utf8(answer->body) ? std::string_view(answer->body) : "";
    return std::unexpected("Провайдер ответил кодом " + std::to_string(answer->status) + ": " +
                           std::string(base::utf8_prefix(body, 220)));
  }
  // With a key no redirect is followed, so a 3xx arrives here as the final answer and must not be
  // read as a chat reply.
  if (!r.key.empty() && answer->status >= 300) {
    return std::unexpected("Провайдер ответил перенаправлением (код " + std::to_string(answer->status) +
                           "). Ключ на другой адрес не отправляется: укажи в настройках точный адрес провайдера.");
  }
  return read_provider_answer(answer->body, r.model);
}

ChatOutcome ask_free_service(const ChatRequest& r) {
  std::string prompt = free_prompt(r.messages);
  if (base::trim(prompt).empty()) return std::unexpected(std::string("Пустой запрос к AI."));
  // The prompt is part of the path. Encoding turns its own "?" into "%3F", so the query starts at
  // the "?model=" added here.
  const auto address = [&](std::string_view p) {
    return r.free_base + percent_encode_component(p) + "?model=" + std::string(kFreeModel);
  };
  std::string url = address(prompt);
  // The shorter address is built afresh from the prompt, since a cut through the encoded text
  // could split a "%XX" group.
  if (url.size() > kMaxAddress) url = address(base::utf8_prefix(prompt, kShortPromptChars));
  base::HttpRequest http;
  http.url = std::move(url);
  http.user_agent = user_agent();
  http.timeout = r.timeout.value_or(kFreeTimeout);
  http.max_body_bytes = kMaxBody;
  auto answer = base::http_fetch(http);
  if (!answer) {
    if (answer.error().kind == base::HttpErrorKind::too_large) {
      return std::unexpected("не удалось прочитать ответ AI: " + describe(answer.error()));
    }
    return std::unexpected("нет связи с бесплатным AI: " + describe(answer.error()) +
                           ". Проверь интернет и попробуй ещё раз.");
  }
  // Handled before read_free_answer, which tests the encoding first and would hide the status
  // behind an encoding error.
  if (answer->status >= 400) {
    const std::string_view body = base::is_valid_utf8(answer->body) ? std::string_view(answer->body) : "";
    return std::unexpected(free_ai_status_message(static_cast<std::uint16_t>(answer->status), body));
  }
  return read_free_answer(answer->status, answer->body);
}

}  // namespace

ChatOutcome ai_chat_request(const ChatRequest& request) {
  // A blank but non-empty endpoint would count as a provider, hence the trimmed fields of
  // ChatRequest.
  return request.endpoint.empty() ? ask_free_service(request) : ask_provider(request);
}

}  // namespace lumra::ai
