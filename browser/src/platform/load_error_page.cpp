/*
 * Builds the HTML page shown when a main document fails to load. The failure kind picks one
 * Russian sentence, the server name is cut out of the address for it, and the address itself is
 * printed below. Everything taken from the address is HTML-escaped before it enters the markup.
 */
#include "platform/load_error_page.hpp"

#include "base/text.hpp"

namespace lumra::platform {
namespace {

// The host part of an address, for the sentence that names the server.
std::string_view host_of(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return rest;
}

// The host goes into the markup as it is, so it must arrive already escaped.
std::string reason(LoadFailure why, const std::string& host) {
  switch (why) {
    case LoadFailure::no_such_host:
      return "Сервер «" + host + "» не найден. Проверьте адрес и подключение к сети.";
    case LoadFailure::refused:
      return "Сервер «" + host + "» отклонил соединение.";
    case LoadFailure::timed_out:
      return "Сервер «" + host + "» не ответил вовремя.";
    case LoadFailure::unreachable:
      return "Нет связи с сервером «" + host + "». Проверьте подключение к сети.";
    case LoadFailure::certificate:
      return "Сертификат сайта «" + host + "» не прошёл проверку: соединение может быть небезопасным.";
    case LoadFailure::other:
      break;
  }
  return "Страница по этому адресу сейчас недоступна.";
}

}  // namespace

std::string load_error_page(LoadFailure why, std::string_view url) {
  const std::string host = base::html_escape(host_of(url));
  return "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
         "<meta name=\"color-scheme\" content=\"light dark\"><title>Страница недоступна</title>"
         "<style>body{font:15px/1.5 system-ui,sans-serif;margin:0;display:grid;place-items:center;min-height:90vh}"
         "main{max-width:560px;padding:24px}h1{font-size:22px;margin:0 0 12px}"
         "p{margin:8px 0;opacity:.85}.url{word-break:break-all;opacity:.6;font-size:13px}</style></head><body><main>"
         "<h1>Не удалось открыть страницу</h1><p id=\"reason\">" +
         reason(why, host) + "</p><p class=\"url\">" + base::html_escape(url) + "</p></main></body></html>";
}

}  // namespace lumra::platform
