// The configured OpenAI-compatible provider.
#include <nlohmann/json.hpp>

#include "ai/chat_client.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::ai {
namespace {

constexpr std::string_view kCompletions = "/chat/completions";
constexpr std::size_t kErrorExcerptChars = 220;

// Looks only at the text of the host and resolves no names, so a name that merely points at this
// machine is not accepted.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (!base::is_ascii_digit(c)) return false;
  }
  return dots == 3;
}

}  // namespace

// Trailing slashes go first so that both the suffix test and the join see a bare end: "/v1//"
// becomes "/v1/chat/completions", and an endpoint that already ends in that path is not extended
// twice.
std::string provider_address(std::string_view endpoint) {
  while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  if (endpoint.size() >= kCompletions.size() && endpoint.ends_with(kCompletions)) return std::string(endpoint);
  return std::string(endpoint) + std::string(kCompletions);
}

std::string provider_body(const std::vector<AiMessage>& messages, std::string_view model) {
  nlohmann::json list = nlohmann::json::array();
  // Each inner pair starts with a string, so nlohmann reads the braces as an object rather than a
  // nested array. The messages keep their order.
  for (const AiMessage& m : messages) list.push_back({{"content", m.content}, {"role", m.role}});
  // nlohmann's object keeps its members sorted, and the project's writer
  // is compact and writes non-ASCII text as it is.
  const nlohmann::json body = {{"messages", std::move(list)}, {"model", std::string(model)}, {"temperature", 0.7}};
  return json::dump(body);
}

std::optional<std::string> key_transport_refusal(std::string_view address) {
  if (base::to_ascii_lower(address.substr(0, 8)) == "https://") return std::nullopt;
  if (base::to_ascii_lower(address.substr(0, 7)) == "http://") {
    const auto host = base::host_of_url(address);
    if (host && is_loopback_host(*host)) return std::nullopt;
  }
  return "Ключ провайдера отправляется только по https. Укажи адрес, начинающийся с https:// "
         "(http — только для сервиса на этом компьютере).";
}

ChatOutcome read_provider_answer(std::string_view body, std::string_view model) {
  if (!base::is_valid_utf8(body)) {
    return std::unexpected(std::string("Не смог прочитать ответ провайдера: ответ не в UTF-8"));
  }
  auto parsed = json::parse_value(body);
  if (!parsed) return std::unexpected("Провайдер вернул не JSON: " + parsed.error());
  const nlohmann::json& v = *parsed;
  if (v.is_object()) {
    // Checked before choices, so a reply that carries both counts as a failure. An "error" that is
    // null or a plain string is passed over.
    if (auto e = v.find("error"); e != v.end() && e->is_object()) {
      if (auto m = e->find("message"); m != e->end() && m->is_string()) {
        return std::unexpected("Провайдер: " + m->get<std::string>());
      }
    }
    if (auto choices = v.find("choices"); choices != v.end() && choices->is_array() && !choices->empty()) {
      const nlohmann::json& first = choices->front();
      if (first.is_object()) {
        if (auto msg = first.find("message"); msg != first.end() && msg->is_object()) {
          if (auto content = msg->find("content"); content != msg->end() && content->is_string()) {
            // This view points into the parsed JSON, so the answer below copies the text before
            // that value is destroyed.
            const std::string_view text = base::trim(content->get_ref<const std::string&>());
            if (text.empty()) return std::unexpected(std::string("Провайдер вернул пустой ответ."));
            ChatAnswer answer{std::string(base::utf8_prefix(text, kAnswerChars)), std::string(model)};
            if (auto label = v.find("model"); label != v.end() && label->is_string()) {
              answer.model_label = label->get<std::string>();
            }
            return answer;
          }
        }
      }
    }
  }
  return std::unexpected(std::string("В ответе нет choices[0].message.content"));
}

}  // namespace lumra::ai
