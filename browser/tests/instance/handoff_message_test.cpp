/*
 * Pins the version 1 bytes of the hand-over request and reply, then checks that decoding undoes
 * encoding and that malformed input is refused. A request is a nine-byte header (the tag LMUR, a
 * version byte and a four-byte little-endian length) followed by the address; a reply is the tag,
 * the version and one byte of flags. The expected bytes are spelled out, so the same mistake in
 * encoder and decoder can't cancel out.
 */
#include "main/instance/handoff_message.hpp"

#include <gtest/gtest.h>

namespace lumra::instance {
namespace {

using namespace std::string_literals;

// The wire format is shared by two processes that may be different builds;
// these bytes must never change within version 1.
TEST(HandoffMessageTest, RequestAndReplyBytesArePinned) {
  // The address has 18 bytes, hence 0x12 in the lowest length byte. The s suffix keeps the NULs,
  // where a plain C string would end.
  EXPECT_EQ(encode_request(HandoffRequest{"https://a.example/"}),
            "LMUR\x01\x12\x00\x00\x00"s + "https://a.example/");
  EXPECT_EQ(encode_request(HandoffRequest{}), "LMUR\x01\x00\x00\x00\x00"s);
  // Bit 0 says the address was taken, bit 1 that the window was shown, so both together give 3.
  EXPECT_EQ(encode_reply(HandoffReply{true, true}), "LMUR\x01\x03"s);
  EXPECT_EQ(encode_reply(HandoffReply{false, true}), "LMUR\x01\x02"s);
  EXPECT_EQ(encode_reply(HandoffReply{}), "LMUR\x01\x00"s);

  // 10 + 300 bytes make 0x136: the length needs a second byte, which would show up a wrong byte
  // order.
  const std::string long_address = "https://x/" + std::string(300, 'a');
  const std::string bytes = encode_request(HandoffRequest{long_address});
  EXPECT_EQ(bytes.substr(5, 4), "\x36\x01\x00\x00"s);  // 310, little-endian
  EXPECT_EQ(decode_request(bytes).value(), HandoffRequest{long_address});
}

TEST(HandoffMessageTest, DecodingRoundTripsAndCleansTheAddress) {
  EXPECT_EQ(decode_request(encode_request(HandoffRequest{})).value(), HandoffRequest{});
  EXPECT_EQ(decode_reply(encode_reply(HandoffReply{true, false})).value(), (HandoffReply{true, false}));
  // Trailing NULs go; an address of NULs only is no address.
  EXPECT_EQ(decode_request("LMUR\x01\x07\x00\x00\x00http:\x00\x00"s).value().address, "http:");
  // The length counts the NULs as well: 2 here, and 7 for "http:" plus two above.
  EXPECT_EQ(decode_request("LMUR\x01\x02\x00\x00\x00\x00\x00"s).value().address, std::nullopt);
  // Ill-formed UTF-8 becomes U+FFFD.
  EXPECT_EQ(decode_request("LMUR\x01\x03\x00\x00\x00" "a\xFF" "b"s).value().address, "a\xEF\xBF\xBD" "b");
}

TEST(HandoffMessageTest, MalformedMessagesAreRefused) {
  const std::string ok = encode_request(HandoffRequest{"https://a/"});
  struct Case {
    const char* why;
    std::string bytes;
  };
  // The first five cases each spoil one property of a valid message. The last declares 0x100001
  // bytes, one more than the limit that the final check below accepts.
  const Case cases[] = {
      {"another tag", "XMUR" + ok.substr(4)},
      {"another version", "LMUR\x02" + ok.substr(5)},
      {"short header", ok.substr(0, 7)},
      {"missing address bytes", ok.substr(0, ok.size() - 1)},
      {"trailing bytes", ok + "x"},
      {"oversized length", "LMUR\x01\x01\x00\x10\x00"s},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_request(c.bytes)) << c.why;

  EXPECT_FALSE(decode_reply("LMUR\x01\x04"s));  // unknown bit
  EXPECT_FALSE(decode_reply("LMUR\x01"s));
  EXPECT_FALSE(decode_reply("LMUX\x01\x01"s));
  EXPECT_EQ(read_request_header("LMUR\x01\x00\x00\x10\x00"s).value(), kMaxAddressBytes);
}

}  // namespace
}  // namespace lumra::instance
