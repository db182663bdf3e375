/*
 * Asks the kernel over netlink which user owns the far end of an accepted TCP connection.
 * tcp_peer_uid reads both addresses of the connection, build_request turns them round to describe
 * the peer's own socket, and read_answer takes the user id from the reply. Each failure comes back
 * as an error, so a caller must not treat a missing answer as a known user.
 */
#include "vpn/socks/peer_owner.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumra::vpn::socks {
namespace {

std::unexpected<IoError> fail(const std::string& message) {
  return std::unexpected(IoError{IoErrorKind::permission_denied, message});
}

// Fills one end of a diag socket id from a socket address.
void set_end(const SocketAddress& address, __be16& port, __be32 (&addr)[4]) {
  port = htons(address.port());
  if (address.family() == AF_INET) {
    // The address bytes are already in network order and are copied as they are; only the port
    // needs htons.
    std::memcpy(addr, &reinterpret_cast<const sockaddr_in*>(address.data())->sin_addr, 4);
  } else {
    std::memcpy(addr, &reinterpret_cast<const sockaddr_in6*>(address.data())->sin6_addr, 16);
  }
}

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// The peer's socket is the one whose own end is our peer address.
DiagRequest build_request(const SocketAddress& local, const SocketAddress& peer) {
  DiagRequest request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag the kernel looks up the one socket named by the id instead of listing
  // many.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = static_cast<__u8>(peer.family());
  request.body.sdiag_protocol = IPPROTO_TCP;
  // Every state bit is set, so the lookup is not limited to established sockets.
  request.body.idiag_states = ~0u;
  set_end(peer, request.body.id.idiag_sport, request.body.id.idiag_src);
  set_end(local, request.body.id.idiag_dport, request.body.id.idiag_dst);
  // No cookie is known, so the match rests on the addresses and ports alone.
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

std::expected<uid_t, IoError> read_answer(int fd) {
  alignas(nlmsghdr) char buffer[8192];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("sock_diag recv: ") + std::strerror(errno));
    int left = static_cast<int>(n);
    for (auto* msg = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
      if (msg->nlmsg_type == NLMSG_ERROR) {
        const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(msg));
        // Netlink carries errno values negated, hence the minus sign.
        return fail(std::string("sock_diag: ") + std::strerror(-err->error));
      }
      if (msg->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
        return static_cast<const inet_diag_msg*>(NLMSG_DATA(msg))->idiag_uid;
      }
      if (msg->nlmsg_type == NLMSG_DONE) return fail("sock_diag: peer socket not found");
    }
  }
}

}  // namespace

std::expected<uid_t, IoError> tcp_peer_uid(const Socket& accepted) {
  auto local = accepted.local_address();
  if (!local) return std::unexpected(local.error());
  auto peer = accepted.peer_address();
  if (!peer) return std::unexpected(peer.error());
  // set_end treats whatever is not AF_INET as IPv6, so other families must stop here.
  if (peer->family() != AF_INET && peer->family() != AF_INET6) return fail("peer is not a TCP/IP socket");

  Socket diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag.valid()) return fail(std::string("sock_diag socket: ") + std::strerror(errno));
  // Bounds each wait in read_answer, which would otherwise block if no reply came.
  if (auto ok = diag.set_timeouts(std::chrono::milliseconds(2000)); !ok) return std::unexpected(ok.error());
  DiagRequest request = build_request(*local, *peer);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(diag.fd(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    return fail(std::string("sock_diag send: ") + std::strerror(errno));
  }
  return read_answer(diag.fd());
}

}  // namespace lumra::vpn::socks
