/*
 * Scores a password by a rough entropy estimate: its number of characters times the bits per
 * character of the alphabet its character classes suggest. After two early returns the text is
 * split into characters, a score is picked from length and estimate, and two later checks may
 * overwrite it. Their order matters, because the last one that matches decides the result.
 */
#include "vault/strength.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace lumra::vault {
namespace {

// Passwords that every guessing list starts with.
constexpr std::array<std::string_view, 20> kCommon = {
    "123456",   "1234567",   "12345678", "123456789", "12345",    "qwerty",    "qwertyuiop",
    "password", "password1", "iloveyou", "111111",    "abc123",   "dragon",    "monkey",
    "letmein",  "sunshine",  "football", "baseball",  "welcome",  "asdfghjkl",
};

// Unicode scalar values of well-formed or ill-formed UTF-8 alike: every byte
// that does not continue a sequence starts a character.
std::vector<std::uint32_t> scalars(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence length. A stray continuation byte, or 0xF8 and
    // above, counts as one character.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is shortened, so the inner loop never reads past
    // it.
    len = std::min(len, text.size() - i);
    // The shift leaves just the lead byte's payload bits: length 2 gives mask 0x1F, 3 gives 0x0F,
    // 4 gives 0x07.
    std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

PasswordRating rate_password(std::string_view password) {
  if (password.empty()) return {0, "пусто"};
  std::string lower(password);
  // Folding touches ASCII letters only, so bytes of multi-byte characters stay intact whatever the
  // locale.
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  if (lower.size() >= 5 && lower.size() <= 9 && std::ranges::find(kCommon, lower) != kCommon.end()) {
    return {0, "очень распространённый"};
  }
  const auto chars = scalars(password);
  bool lower_seen = false, upper_seen = false, digit_seen = false, other_seen = false;
  for (const auto c : chars) {
    if (c >= 'a' && c <= 'z') {
      lower_seen = true;
    } else if (c >= 'A' && c <= 'Z') {
      upper_seen = true;
    } else if (c >= '0' && c <= '9') {
      digit_seen = true;
    } else {
      other_seen = true;
    }
  }
  // At least 1, since the password is not empty here; kBits[0] is just filler that keeps the index
  // direct.
  const int classes = int(lower_seen) + int(upper_seen) + int(digit_seen) + int(other_seen);
  // log2 of 26, 52, 62 and 95: the alphabets one to four classes suggest.
  constexpr double kBits[] = {4.700439718141092, 4.700439718141092, 5.700439718141092, 5.954196310386875,
                              6.569855608330948};
  // Characters, not bytes: seven Cyrillic letters take 14 bytes and are still too short.
  const std::size_t n = chars.size();
  // Eight lowercase letters give 8 * 4.70 = 37.6 and score 2; with digits mixed in, 8 * 5.70 =
  // 45.6 scores 3.
  const double e = static_cast<double>(n) * kBits[classes];
  PasswordRating rating;
  if (n < 8) {
    rating = {0, "слишком короткий"};
  } else if (e < 30) {
    rating = {1, "слабый"};
  } else if (e < 40) {
    rating = {2, "средний"};
  } else if (e < 60) {
    rating = {3, "хороший"};
  } else {
    rating = {4, "сильный"};
  }
  // Twenty digits reach 94 bits and would score 4 without this. The length test keeps the "too
  // short" label for shorter numbers.
  if (n >= 8 && std::ranges::all_of(chars, [](std::uint32_t c) { return c >= '0' && c <= '9'; })) {
    rating = {1, "только цифры"};
  }
  // Runs last so that "00000000" ends at 0 rather than at the 1 just given for digits. front() is
  // valid because an empty password has already returned.
  if (std::ranges::all_of(chars, [&](std::uint32_t c) { return c == chars.front(); })) {
    rating = {0, "один повторяющийся символ"};
  }
  return rating;
}

}  // namespace lumra::vault
