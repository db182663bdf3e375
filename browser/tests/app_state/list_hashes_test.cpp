// The change hashes: SipHash-1-3 with a zero key over the documented byte
// streams, checked against an independent implementation of the construction.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/state/list_hashes.hpp"
#include "app/state/sip_stream.hpp"

namespace lumra::app::state {
namespace {

// b must lie in 1..63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-c-d as published, for any key and round counts.
std::uint64_t reference_siphash(const std::string& m, std::uint64_t k0, std::uint64_t k1, int c, int d) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const std::size_t full = m.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t w = 0;
    // Takes the highest byte first so that m[i] ends in the low byte, a little-endian read on any
    // machine. The unsigned cast keeps a byte such as 0xFF from being sign-extended over the whole
    // word.
    for (int j = 7; j >= 0; --j) w = (w << 8) | static_cast<unsigned char>(m[i + j]);
    v3 ^= w;
    for (int r = 0; r < c; ++r) round();
    v0 ^= w;
  }
  // The top byte holds the length modulo 256 and the at most seven left-over bytes go below it, so
  // they cannot collide. A 15-byte message has full = 8 and leaves 7; an empty one still mixes in
  // one zero word.
  std::uint64_t last = static_cast<std::uint64_t>(m.size() & 0xFF) << 56;
  for (std::size_t j = 0; j < m.size() - full; ++j) last |= static_cast<std::uint64_t>(static_cast<unsigned char>(m[full + j])) << (8 * j);
  v3 ^= last;
  for (int r = 0; r < c; ++r) round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < d; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string le64(std::uint64_t n) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

// Pins the reference itself, which the other tests rely on; 15 bytes cover one whole word and a
// seven-byte tail.
TEST(ListHashes, ReferenceMatchesThePublishedVector) {
  // SipHash-2-4, key 00..0f, message 00..0e.
  std::string m;
  for (int i = 0; i < 15; ++i) m.push_back(static_cast<char>(i));
  EXPECT_EQ(reference_siphash(m, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(ListHashes, StreamIsSipHash13WithAZeroKeyAcrossBufferBoundaries) {
  // The sizes sit around the 8-byte word and around 16384. Pieces of 13 bytes make words straddle
  // calls, and size 0 finishes with no call to bytes at all.
  for (std::size_t size : {0u, 7u, 8u, 9u, 100u, 16384u, 16385u, 50000u}) {
    std::string m;
    for (std::size_t i = 0; i < size; ++i) m.push_back(static_cast<char>(i * 31 + 7));
    SipStream s;
    // Fed in uneven pieces, as the hash streams do.
    for (std::size_t i = 0; i < m.size(); i += 13) s.bytes(std::string_view(m).substr(i, 13));
    EXPECT_EQ(s.finish(), reference_siphash(m, 0, 0, 1, 3)) << size;
  }
}

TEST(ListHashes, StreamsHoldTheDocumentedMembersInOrder) {
  // 0xFF closes each text in the streams below: UTF-8 never contains it, so {"ab", "c"} and {"a",
  // "bc"} give different streams.
  const std::vector<storage::HistoryEntry> history = {{"u1", "t1", 1}, {"u2", "t2", 2}};
  // Newest first, no count.
  const std::string h = "u2\xFFt2\xFF" + le64(2) + "u1\xFFt1\xFF" + le64(1);
  EXPECT_EQ(history_hash(history), reference_siphash(h, 0, 0, 1, 3));

  const std::vector<storage::Bookmark> marks = {{"u", "t"}};
  EXPECT_EQ(bookmarks_hash(marks), reference_siphash(le64(1) + "u\xFFt\xFF", 0, 0, 1, 3));

  downloads::DlEntry d{.id = 5, .url = "url", .name = "n", .path = "p", .bytes = 3, .total = -1, .speed = 2,
                       .state = "progress", .reason = "r", .tab = 77, .created = 8, .finished = 9};
  // A total of -1 goes in as its 64-bit two's complement, ~0ULL, and tab 77 has no place in the
  // stream.
  const std::string ds = le64(1) + le64(5) + "n\xFF" + "url\xFF" + "p\xFF" + le64(3) + le64(~0ULL) + le64(2) +
                         "progress\xFF" + "r\xFF" + le64(8) + le64(9);
  EXPECT_EQ(downloads_hash({d}), reference_siphash(ds, 0, 0, 1, 3));
}

TEST(ListHashes, ChangesThatTheUiShowsChangeTheHash) {
  // The newest entry is last, so of 200 the hash covers indexes 50 to 199: index 0 is outside, 199
  // inside.
  std::vector<storage::HistoryEntry> history(200, {"https://h.test/", "t", 1});
  const auto base = history_hash(history);
  history[0].title = "older than the newest 150";
  EXPECT_EQ(history_hash(history), base);
  history[199].ts = 2;
  EXPECT_NE(history_hash(history), base);

  // The count at the head differs, 0 against 1, even though the one bookmark is blank.
  EXPECT_NE(bookmarks_hash({}), bookmarks_hash({{"", ""}}));

  downloads::DlEntry d;
  const auto one = downloads_hash({d});
  d.tab = 3;
  EXPECT_EQ(downloads_hash({d}), one);
  d.speed = 1;
  EXPECT_NE(downloads_hash({d}), one);
}

}  // namespace
}  // namespace lumra::app::state
