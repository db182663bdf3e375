/*
 * Turns requests and replies into byte strings and back, doing no input or output itself. Both
 * decoders check tag and version through one helper before they interpret any later byte. A reader
 * can pass just the fixed-size header to read_request_header to learn how many address bytes
 * follow, then hand the whole message to decode_request, which checks the header again. Failures
 * come back as text in the expected's error.
 */
#include "main/instance/handoff_message.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace lumra::instance {
namespace {

void put_u32_le(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  // Runs from the last byte to the first: 2C 01 00 00 gives 0x012C, which is 300. The cast keeps a
  // byte of 0x80 or more from being sign-extended over the higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::expected<void, std::string> check_preamble(std::string_view bytes) {
  // The size test must stay first, since bytes[4] is read below.
  if (bytes.size() < 5 || bytes.substr(0, 4) != kHandoffTag) return std::unexpected("чужое сообщение");
  if (static_cast<std::uint8_t>(bytes[4]) != kHandoffVersion) return std::unexpected("неизвестная версия");
  return {};
}

}  // namespace

std::string encode_request(const HandoffRequest& request) {
  std::string out(kHandoffTag);
  out.push_back(static_cast<char>(kHandoffVersion));
  const std::string_view address = request.address ? std::string_view(*request.address) : "";
  put_u32_le(out, static_cast<std::uint32_t>(address.size()));
  out.append(address);
  return out;
}

std::expected<std::uint32_t, std::string> read_request_header(std::string_view header) {
  if (header.size() != kRequestHeaderSize) return std::unexpected("неполный заголовок");
  if (auto ok = check_preamble(header); !ok) return std::unexpected(ok.error());
  const std::uint32_t length = get_u32_le(header.substr(5, 4));
  if (length > kMaxAddressBytes) return std::unexpected("слишком длинный адрес");
  return length;
}

std::expected<HandoffRequest, std::string> decode_request(std::string_view bytes) {
  auto length = read_request_header(bytes.substr(0, std::min(bytes.size(), kRequestHeaderSize)));
  if (!length) return std::unexpected(length.error());
  // The length must match exactly, so a cut-off message and one with extra bytes both fail: an
  // announced 5 accepts only 14 bytes.
  if (bytes.size() != kRequestHeaderSize + *length) return std::unexpected("неверная длина");
  std::string_view address = bytes.substr(kRequestHeaderSize);
  while (!address.empty() && address.back() == '\0') address.remove_suffix(1);
  HandoffRequest request;
  if (!address.empty()) request.address = base::to_valid_utf8(address);
  return request;
}

std::string encode_reply(const HandoffReply& reply) {
  std::string out(kHandoffTag);
  out.push_back(static_cast<char>(kHandoffVersion));
  // Taken and shown together give 3, taken alone 1, shown alone 2.
  out.push_back(static_cast<char>((reply.address_taken ? 1 : 0) | (reply.window_shown ? 2 : 0)));
  return out;
}

std::expected<HandoffReply, std::string> decode_reply(std::string_view bytes) {
  if (bytes.size() != kReplySize) return std::unexpected("неверная длина");
  if (auto ok = check_preamble(bytes); !ok) return std::unexpected(ok.error());
  const auto bits = static_cast<std::uint8_t>(bytes[5]);
  if ((bits & ~3u) != 0) return std::unexpected("неизвестные биты ответа");
  return HandoffReply{(bits & 1) != 0, (bits & 2) != 0};
}

}  // namespace lumra::instance
