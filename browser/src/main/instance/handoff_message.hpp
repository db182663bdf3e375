#pragma once

// The bytes a second start and the running instance exchange over the
// hand-over socket.
//
// Request (second start -> running instance):
//   "LMUR"                 4 bytes, the tag 0x4C4D5552 in network order
//   version                1 byte, 1
//   address length         4 bytes, unsigned, little-endian; 0 = no address
//   address                that many bytes of UTF-8, no terminator
// Reply (running instance -> second start):
//   "LMUR", version 1      5 bytes as above
//   outcome                1 byte: bit 0 the address was taken,
//                          bit 1 the window was shown; other bits 0

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::instance {

inline constexpr std::string_view kHandoffTag = "LMUR";
inline constexpr std::uint8_t kHandoffVersion = 1;
inline constexpr std::size_t kRequestHeaderSize = 9;
inline constexpr std::size_t kReplySize = 6;
// Far above any address a person hands over; keeps a bad peer from making
// the listener allocate without bound.
inline constexpr std::uint32_t kMaxAddressBytes = 1u << 20;

struct HandoffRequest {
  std::optional<std::string> address;
  friend bool operator==(const HandoffRequest&, const HandoffRequest&) = default;
};

struct HandoffReply {
  bool address_taken = false;
  bool window_shown = false;
  friend bool operator==(const HandoffReply&, const HandoffReply&) = default;
};

[[nodiscard]] std::string encode_request(const HandoffRequest& request);

// The address length a request header announces, or why the header is bad.
[[nodiscard]] std::expected<std::uint32_t, std::string> read_request_header(std::string_view header);

// A whole request. The address has trailing NUL characters removed and any
// ill-formed UTF-8 replaced by U+FFFD; an address that is empty after that
// counts as none.
[[nodiscard]] std::expected<HandoffRequest, std::string> decode_request(std::string_view bytes);

[[nodiscard]] std::string encode_reply(const HandoffReply& reply);
[[nodiscard]] std::expected<HandoffReply, std::string> decode_reply(std::string_view bytes);

}  // namespace lumra::instance
