/*
 * Drives the WARP client through the function it is handed and turns the printed text into typed
 * results. read_status asks for the state first and for the settings only when connected. toggle
 * sends a connect only after ensure_proxy_mode has succeeded. Nothing is remembered between calls,
 * and a failed command comes back as text in the result.
 */
#include "vpn/warp_client.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "vpn/text_rules.hpp"

namespace lumra::vpn::warp {
namespace {

using nlohmann::json;

// Folds only A to Z, so the locale plays no part and other bytes must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The settings object: the member "settings" when present, else the whole.
json settings_of(const std::string& output) {
  // With exceptions turned off, unreadable text gives a discarded value. It is returned as null,
  // which proxy_mode and proxy_port both answer with "no".
  json parsed = json::parse(output, nullptr, false);
  if (parsed.is_discarded()) return json();
  if (parsed.is_object() && parsed.contains("settings")) return parsed["settings"];
  return parsed;
}

bool proxy_mode(const json& s) {
  return s.is_object() && s.contains("operation_mode") && s["operation_mode"].is_string() &&
         equals_ascii_nocase(s["operation_mode"].get<std::string>(), "proxy");
}

std::optional<std::uint16_t> proxy_port(const json& s) {
  if (!s.is_object() || !s.contains("proxy_port")) return std::nullopt;
  const json& p = s["proxy_port"];
  if (!p.is_number_integer() && !p.is_number_unsigned()) return std::nullopt;
  // Negative numbers are turned away before the unsigned read below, where -1 would become 2^64-1.
  if (p.is_number_integer() && p.get<std::int64_t>() < 0) return std::nullopt;
  const auto value = p.get<std::uint64_t>();
  // 65535 is the largest port that passes; 65536 would be cut to 0 by the cast.
  if (value >= 65536) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// The searches respect case, so "Status: Disconnected" is not caught by the one for "Connected". A
// longer text around "Connecting" matches neither search and gives "Unknown".
std::string normalize_state(std::string_view status) {
  for (std::string_view word : {"Connected", "Connecting", "Disconnected", "Disconnecting"}) {
    if (status == word) return std::string(word);
  }
  if (status.find("Connected") != std::string_view::npos) return "Connected";
  if (status.find("Disconnected") != std::string_view::npos) return "Disconnected";
  return "Unknown";
}

StatusRead read_status(const WarpRunner& run) {
  StatusRead out;
  auto output = run({"-j", "status"});
  if (!output) {
    out.state = "Error";
    out.reason = output.error();
    return out;
  }
  // Set before the output is parsed: text that is not JSON still counts as an answer, and its
  // trimmed form is used as the status.
  out.ran = true;
  const json parsed = json::parse(*output, nullptr, false);
  std::string status = std::string(trim_blank(*output));
  if (parsed.is_object() && parsed.contains("status") && parsed["status"].is_string()) status = parsed["status"];
  if (parsed.is_object() && parsed.contains("reason") && parsed["reason"].is_string()) out.reason = parsed["reason"];
  out.state = normalize_state(status);
  // When the settings call fails, or the mode or port does not fit, the state stays "Connected"
  // and only proxy_ok remains false.
  if (out.state == "Connected") {
    if (auto settings = run({"-j", "settings"})) {
      const json s = settings_of(*settings);
      const auto port = proxy_port(s);
      if (proxy_mode(s) && port) {
        out.proxy_ok = true;
        out.port = *port;
      }
    }
  }
  return out;
}

std::expected<std::uint16_t, std::string> ensure_proxy_mode(const WarpRunner& run) {
  const auto settings = run({"-j", "settings"});
  // A failed call and text that is not JSON take the same path.
  if (!settings || json::parse(*settings, nullptr, false).is_discarded()) {
    // An older client without JSON settings: its own commands, results ignored.
    (void)run({"set-mode", "proxy"});
    (void)run({"set-proxy-port", std::to_string(kProxyPort)});
    return kProxyPort;
  }
  const json s = settings_of(*settings);
  if (!proxy_mode(s)) {
    if (auto set = run({"mode", "proxy"}); !set) return std::unexpected("не удалось включить режим прокси WARP: " + set.error());
  }
  // Sent only when the settings name a different port, so a client already on 40000 gets no
  // command.
  if (const auto port = proxy_port(s); port && *port != kProxyPort) {
    if (auto set = run({"proxy", "port", std::to_string(kProxyPort)}); !set)
      return std::unexpected("не удалось задать порт прокси WARP: " + set.error());
  }
  return kProxyPort;
}

ToggleResult toggle(const WarpRunner& run, std::string_view action, const std::function<void()>& pause) {
  auto fail = [](std::string text) { return ToggleResult{false, 0, true, std::move(text)}; };
  if (action == "disconnect") {
    if (auto done = run({"disconnect"}); !done) return fail(done.error());
    return {false, 0, false, "WARP отключён."};
  }
  // An unknown action is refused before a single command is run.
  if (action != "connect" && action != "reconnect") return fail("неизвестное действие WARP");
  if (action == "reconnect") {
    (void)run({"disconnect"});
    // Calling an empty std::function would throw, so a caller may leave the pause out.
    if (pause) pause();
  }
  // The mode and port are settled before the connect; a failure here means no connect is sent.
  const auto port = ensure_proxy_mode(run);
  if (!port) return fail(port.error());
  if (auto done = run({"connect"}); !done) return fail(done.error());
  return {true, *port, false,
          action == "connect" ? "WARP подключён через локальный прокси." : "WARP переподключён через локальный прокси."};
}

}  // namespace lumra::vpn::warp
