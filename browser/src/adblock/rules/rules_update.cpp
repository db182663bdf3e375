/*
 * Runs one check for new rules and keeps a record of how it went. fetch_and_apply takes address,
 * download, parsing, version, hash and saving in that order and stops at the first failure.
 * update_rules then reads the state, stamps it with the time and the error text, and writes it
 * back whatever the outcome was. rules_check_due decides from that stamp whether another check is
 * needed.
 */
#include "adblock/rules/rules_update.hpp"

#include <chrono>

#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/http_client.hpp"
#include "base/text.hpp"

namespace lumra::adblock {

const json::Record<RulesState>& json_record(json::Tag<RulesState>) {
  static const json::Record<RulesState> record{"RulesState", {
      json::field("last_check", &RulesState::last_check, {.required = true}),
      json::field("last_error", &RulesState::last_error, {.required = true}),
  }};
  return record;
}

std::filesystem::path rules_state_path(const std::filesystem::path& data_dir) { return data_dir / kRulesStateFileName; }

RulesState load_rules_state(const std::filesystem::path& file) {
  auto text = base::read_bounded_file(file, base::kSmallFileMaxBytes);
  // A state that cannot be used comes back with last_check 0, which rules_check_due takes as a
  // check being due.
  if (!text || !base::is_valid_utf8(*text)) return {};
  auto state = json::parse<RulesState>(*text);
  return state ? std::move(*state) : RulesState{};
}

std::expected<void, std::string> save_rules_state(const RulesState& state, const std::filesystem::path& file) {
  return base::write_file_atomic(file, json::to_text(state, json::Style::indented),
                                 base::AtomicWriteOptions{}.with_temp_name(base::TempName::append));
}

void record_rules_error(const std::filesystem::path& file, const std::string& text) {
  // Loaded first so that last_check survives the rewrite.
  RulesState state = load_rules_state(file);
  state.last_error = text;
  (void)save_rules_state(state, file);
}

std::optional<std::string> refuse_unsafe_source(std::string_view url) {
  // Trimmed the same way as the address in fetch_and_apply, so the text tested is the text
  // requested.
  if (base::trim(url).starts_with("https://")) return std::nullopt;
  return "Адрес должен начинаться с https://: другие адреса не принимаются.";
}

bool rules_check_due(bool auto_update, std::string_view url, const RulesState& state, std::uint64_t now_unix) {
  if (!auto_update || base::trim(url).empty()) return false;
  if (state.last_check == 0) return true;
  // The first comparison guards the unsigned subtraction: with last_check 1000 and a clock at 900
  // the difference would wrap to a huge number and the check would look due. A gap of exactly
  // 86,400 seconds is due.
  return now_unix > state.last_check && now_unix - state.last_check >= kRulesCheckInterval;
}

namespace {

std::expected<Rules, std::string> fetch_and_apply(std::string_view url, const std::filesystem::path& data_dir) {
  if (auto refused = refuse_unsafe_source(url)) return std::unexpected(*refused);
  base::HttpRequest request;
  request.url = std::string(base::trim(url));
  request.user_agent = std::string(kAdblockUserAgent);
  request.timeout = std::chrono::seconds(10);
  request.max_body_bytes = kRulesMaxBytes;
  auto answer = base::http_fetch(request);
  if (!answer) {
    if (answer.error().kind == base::HttpErrorKind::too_large)
      return std::unexpected("Не смог прочитать правила: ответ больше 10 МБ");
    return std::unexpected("Нет связи с сервером правил: " + answer.error().reason);
  }
  // An error status still arrives as an answer, not as a failed fetch, so it needs its own test.
  if (answer->status >= 400) return std::unexpected("Сервер правил ответил кодом " + std::to_string(answer->status));
  if (!base::is_valid_utf8(answer->body)) return std::unexpected("Не смог прочитать правила: текст не в UTF-8");
  auto rules = parse_rules(answer->body);
  if (!rules) return std::unexpected("Неверный JSON правил: " + rules.error());
  if (base::trim(rules->version).empty()) return std::unexpected("В правилах нет версии.");
  if (!verify_rules_hash(*rules)) return std::unexpected("Хеш правил не совпадает.");
  // Saving comes before the swap: when the write fails, the function returns here and the rules in
  // force stay as they were.
  if (auto saved = save_rules(*rules, rules_file_path(data_dir)); !saved)
    return std::unexpected("Не смог сохранить правила: " + saved.error());
  (void)current_rules_cell().replace(*rules);
  return std::move(*rules);
}

}  // namespace

std::expected<Rules, std::string> update_rules(std::string_view url, const std::filesystem::path& data_dir,
                                               std::uint64_t now_unix) {
  auto outcome = fetch_and_apply(url, data_dir);
  const auto state_file = rules_state_path(data_dir);
  RulesState state = load_rules_state(state_file);
  // Failed checks are stamped too, so after an error the next check falls due a full interval
  // later.
  state.last_check = now_unix;
  state.last_error = outcome ? std::string() : outcome.error();
  (void)save_rules_state(state, state_file);
  return outcome;
}

}  // namespace lumra::adblock
