#pragma once

#include <span>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::vpn::socks {

// Trimmed of white space, then of every leading '[' and trailing ']', so an
// IPv6 literal in brackets becomes the bare address.
[[nodiscard]] std::string strip_host_brackets(std::string_view host);

// Whether a destination is this machine: such connections always go direct.
[[nodiscard]] bool is_local_host(std::string_view host);

// A SOCKS5 domain field as text: UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string domain_text(std::span<const std::uint8_t> bytes);

}  // namespace lumra::vpn::socks
