/*
 * Takes the music panel's proxy fields into the settings and either switches the proxy or tests
 * it. Both commands store the sent fields first, so a test uses what the user has just typed. The
 * test runs on a detached thread that gets its own copies and answers with a ProxyProbeResult
 * event; the panel shows a waiting text until then. Both end by opening the music panel, laying
 * out the tabs and pushing the UI.
 */
#include "app/net/music_proxy_cmds.hpp"

#include <thread>
#include <variant>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/music_proxy.hpp"
#include "base/text.hpp"
#include "vpn/proxy_probe.hpp"
#include "vpn/web_view_route.hpp"

namespace lumra::app::net {
namespace {

bool is_space(char c) { return base::is_ascii_white_space(c); }

void probe_worker(EventProxy proxy, std::string host, std::string port, std::optional<std::uint16_t> bridge) {
  (void)send_app_event(proxy, ProxyProbeResult{bridge ? vpn::probe_proxy_through_bridge(std::move(host), port, *bridge)
                                                      : vpn::probe_proxy(std::move(host), port)});
}

}  // namespace

void set_proxy_from_message(App& app, const chrome::ChromeCommand& c) {
  auto& st = app.store.settings;
  // Anything but "http", in whatever case, is stored as "socks5".
  if (auto kind = c.text("kind")) st.proxy_kind = base::equals_ignore_ascii_case(*kind, "http") ? "http" : "socks5";
  if (auto host = c.text("host")) {
    std::string text(base::trim(*host));
    if (const auto scheme = text.rfind("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
    std::optional<std::string> candidate;
    const auto colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      candidate = text.substr(colon + 1, 5);
      text = text.substr(0, colon);
    }
    std::string bare;
    for (char ch : text)
      if (!is_space(ch)) bare += ch;
    // 200 characters, not bytes: a cut never splits a UTF-8 sequence.
    std::size_t chars = 0, cut = 0;
    while (cut < bare.size() && chars < 200) {
      ++chars;
      ++cut;
      while (cut < bare.size() && (static_cast<unsigned char>(bare[cut]) & 0xC0) == 0x80) ++cut;
    }
    st.proxy_host = bare.substr(0, cut);
    // A port pasted with the address just fills an empty port setting; one already stored wins,
    // and the message's own port field below overrides both.
    if (base::trim(st.proxy_port).empty() && candidate) st.proxy_port = *candidate;
  }
  // Non-digits are skipped and five digits at most are kept, so "80 80" becomes 8080. Input
  // without a digit leaves the stored port alone.
  if (auto port = c.text("port")) {
    std::string digits;
    for (char ch : *port)
      if (ch >= '0' && ch <= '9' && digits.size() < 5) digits += ch;
    if (!digits.empty()) st.proxy_port = digits;
  }
  if (auto on = c.flag("on")) st.proxy_on = *on;
  profile_store::save_store(app.store);
}

bool run_music_proxy_command(App& app, const chrome::ChromeCommand& c) {
  auto& st = app.store.settings;
  if (c.name == "proxy") {
    set_proxy_from_message(app, c);
    if (!st.proxy_on) {
      app.tabs.proxy_status = "Прокси выключен.";
    } else if (music_proxy_enabled(st)) {
      app.tabs.proxy_status = "Прокси включён: музыка пойдёт через него.";
    } else {
      // set_proxy_from_message has already saved the proxy as on, so switching it back off needs a
      // save of its own.
      st.proxy_on = false;
      app.tabs.proxy_status = "Не хватает адреса или порта — прокси выключен.";
      profile_store::save_store(app.store);
    }
  } else if (c.name == "proxyTest") {
    set_proxy_from_message(app, c);
    const auto proxy = tabs::music_proxy_settings(st);
    if (!proxy) {
      app.tabs.proxy_status = "Укажи сервер и порт.";
    } else if (const auto network = vpn::vpn_tab_network(app.net.vpn);
               std::holds_alternative<vpn::tab_network::None>(network)) {
      // A private Tor window before Tor is up has no way out at all.
      app.tabs.proxy_status = "Tor ещё не подключился: прокси проверю, когда появится связь.";
    } else {
      // While the tabs take a VPN route the check asks that route's bridge,
      // so it never leaves around the route.
      std::optional<std::uint16_t> bridge;
      if (const auto* through = std::get_if<vpn::tab_network::Bridge>(&network)) bridge = through->port;
      app.tabs.proxy_status = "Проверяю прокси…";
      const std::string& url = proxy->url;
      const auto host_start = url.find("://") + 3;
      const auto port_start = url.rfind(':');
      std::thread(probe_worker, app.proxy, url.substr(host_start, port_start - host_start), url.substr(port_start + 1),
                  bridge)
          .detach();
    }
  } else {
    return false;
  }
  app.ui.open_panel = "music";
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
  return true;
}

}  // namespace lumra::app::net
