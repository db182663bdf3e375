/*
 * Reads the browser's half of a SOCKS5 exchange from a socket and writes the answers.
 * accept_greeting has to run first, then read_request on the same socket, since each one takes
 * just its own bytes and leaves the stream at the next message. A malformed or unsupported request
 * is answered with a refusal code before none is returned, while a failed read returns none with
 * no reply. A good request gets no reply here: that is left to the caller, through send_reply.
 */
#include "vpn/socks/socks_request.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <vector>

#include "vpn/socks/host_rules.hpp"

namespace lumra::vpn::socks {

bool send_reply(const Socket& browser, std::uint8_t rep) {
  const std::array<std::uint8_t, 10> reply{0x05, rep, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
  return browser.write_all(reply).has_value();
}

namespace {

template <typename T = std::string>
std::optional<T> refuse_request(const Socket& browser, std::uint8_t rep) {
  send_reply(browser, rep);
  return std::nullopt;
}

std::optional<std::string> read_host(const Socket& browser, std::uint8_t atyp) {
  if (atyp == 0x01 || atyp == 0x04) {
    std::vector<std::uint8_t> raw(atyp == 0x01 ? 4 : 16);
    if (!browser.read_exact(raw)) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(atyp == 0x01 ? AF_INET : AF_INET6, raw.data(), text, sizeof(text));
    return std::string(text);
  }
  // read_request lets only 0x01, 0x03 and 0x04 through, so this is 0x03: one length byte, then
  // that many bytes of name.
  std::array<std::uint8_t, 1> len{};
  if (!browser.read_exact(len)) return std::nullopt;
  if (len[0] == 0) return refuse_request(browser, 0x01);
  std::vector<std::uint8_t> raw(len[0]);
  if (!browser.read_exact(raw)) return std::nullopt;
  return domain_text(raw);
}

}  // namespace

bool accept_greeting(const Socket& browser) {
  std::array<std::uint8_t, 2> head{};
  if (!browser.read_exact(head) || head[0] != 0x05) return false;
  // head[1] counts the offered methods, 0 to 255. They are all read before the answer, since
  // leftover bytes would be taken for the start of the request.
  std::vector<std::uint8_t> methods(head[1]);
  if (!methods.empty() && !browser.read_exact(methods)) return false;
  const bool no_auth = std::ranges::find(methods, std::uint8_t{0x00}) != methods.end();
  const std::array<std::uint8_t, 2> answer{0x05, static_cast<std::uint8_t>(no_auth ? 0x00 : 0xFF)};
  return browser.write_all(answer).has_value() && no_auth;
}

std::optional<ConnectRequest> read_request(const Socket& browser) {
  std::array<std::uint8_t, 4> head{};
  if (!browser.read_exact(head)) return std::nullopt;
  if (head[0] != 0x05 || head[2] != 0x00) return refuse_request<ConnectRequest>(browser, 0x01);
  if (head[1] != 0x01) return refuse_request<ConnectRequest>(browser, 0x07);  // BIND and UDP ASSOCIATE are not offered
  if (head[3] != 0x01 && head[3] != 0x03 && head[3] != 0x04) return refuse_request<ConnectRequest>(browser, 0x08);
  auto host = read_host(browser, head[3]);
  if (!host) return std::nullopt;
  std::array<std::uint8_t, 2> port{};
  if (!browser.read_exact(port)) return std::nullopt;
  // The port comes high byte first: 0x01 0xBB gives (1 << 8) | 187 = 443.
  return ConnectRequest{std::move(*host), static_cast<std::uint16_t>((port[0] << 8) | port[1])};
}

}  // namespace lumra::vpn::socks
