/*
 * Reduces errno values to the error kinds the bridge tells apart, and those kinds to SOCKS5 reply
 * codes.
 */
#include "vpn/socks/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace lumra::vpn::socks {

IoError io_error_from_errno(int err, const std::string& what) {
  IoErrorKind kind = IoErrorKind::other;
  switch (err) {
    case ECONNREFUSED: kind = IoErrorKind::connection_refused; break;
    case EADDRNOTAVAIL: kind = IoErrorKind::address_not_available; break;
    case ETIMEDOUT: kind = IoErrorKind::timed_out; break;
    case EACCES:
    case EPERM: kind = IoErrorKind::permission_denied; break;
    // Codes not listed, such as ENETUNREACH, stay `other` and are later answered with 0x01;
    // strerror still names them in the message.
    default: break;
  }
  return {kind, what + ": " + std::strerror(err)};
}

std::uint8_t socks_reply_code(const IoError& error) {
  switch (error.kind) {
    case IoErrorKind::connection_refused: return 0x05;
    case IoErrorKind::address_not_available:
    case IoErrorKind::timed_out: return 0x04;
    case IoErrorKind::not_allowed: return 0x02;
    default: return 0x01;  // unreachable hosts and networks included
  }
}

}  // namespace lumra::vpn::socks
