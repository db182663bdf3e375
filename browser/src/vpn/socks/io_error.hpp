#pragma once

#include <cstdint>
#include <string>

namespace lumra::vpn::socks {

// What went wrong on a socket, reduced to what the bridge needs to pick a
// SOCKS5 reply code. The message is for logs and tests; clients never see it.
enum class IoErrorKind {
  connection_refused,
  address_not_available,
  timed_out,
  permission_denied,
  not_allowed,  // refused by the route itself (fail-closed)
  invalid_input,
  invalid_data,
  unexpected_eof,
  would_block,
  other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::other;
  std::string message;
};

// An error from the errno value of a failed system call.
[[nodiscard]] IoError io_error_from_errno(int err, const std::string& what);

// The SOCKS5 reply code (REP) that a failed connect is answered with.
[[nodiscard]] std::uint8_t socks_reply_code(const IoError& error);

}  // namespace lumra::vpn::socks
