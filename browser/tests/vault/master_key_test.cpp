/*
 * Checks derive_master_key against known Argon2id answers and pins how it fails. Parameters Argon2
 * cannot use give one message and a failed derivation gives another. Passwords go in as raw bytes,
 * without trimming.
 */
#include "vault/master_key.hpp"

#include <gtest/gtest.h>

#include "vault/test_bytes.hpp"

namespace lumra::vault {
namespace {

using test::bytes_of;
using test::to_hex;

// One known answer: memory m in KiB, passes t, lanes p, and the expected 32-byte key as lowercase
// hex.
struct Argon2Vector {
  std::uint32_t m, t, p;
  const char* password;
  const char* salt;
  const char* hash;
};

// Argon2id version 0x13 vectors of the reference implementation's test suite.
const Argon2Vector kVectors[] = {
    {65536, 2, 1, "password", "somesalt", "093a517b09e7ff154925f8ea3645fdfbe942c8f3ed907bdfc041cb6e4fda7f72"},
    {256, 2, 2, "password", "somesalt", "6d0037e0a588dfe0c03f59ea5f1d3af8bda6384b126b27c37b6f3aabda35baad"},
    {256, 2, 1, "password", "somesalt", "9df9e31b1f804a4bd52962bf2012318671234e654f516c614978564a3079865c"},
    {65536, 1, 1, "password", "somesalt", "f6a8406857c092d236e8cedb15d681a50a804be07c4538a28c64388e6cf989b0"},
    {65536, 2, 1, "differentpassword", "somesalt", "0b807ff47deae569cf0f25431034f7a6bd0c63aee42b35217d48193df41383ce"},
    {65536, 2, 1, "password", "diffsalt", "bdf070763ea38bcdd7a2d0e36c61814e8116d857a70f144ee53e03d4cdd95361"},
};

TEST(DeriveMasterKey, Argon2idKnownAnswers) {
  for (const auto& v : kVectors) {
    // Names the failing vector in the output, since the assertions in the loop look alike for each
    // of them.
    SCOPED_TRACE(std::string(v.password) + "/" + v.salt + " m=" + std::to_string(v.m) + " t=" + std::to_string(v.t) +
                 " p=" + std::to_string(v.p));
    const auto key = derive_master_key(bytes_of(v.password), bytes_of(v.salt), v.m, v.t, v.p);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(to_hex(key->span()), v.hash);
  }
}

TEST(DeriveMasterKey, RefusesParametersArgon2CannotUse) {
  // Each row is m, t, p. Argon2 needs at least 8 KiB per lane, so 7 fails for one lane and 15 for
  // two. Zero lanes and zero passes fail as well, and 16777216 is 2^24, one above the largest lane
  // count. The narrower range of the master file is not applied here: the vectors above use m=256.
  const std::uint32_t bad[][3] = {{8, 1, 0}, {64, 1, 16777216}, {8192, 0, 1}, {7, 1, 1}, {15, 1, 2}};
  for (const auto& params : bad) {
    const auto key = derive_master_key(bytes_of("pw"), bytes_of("saltsalt"), params[0], params[1], params[2]);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), "неверные параметры шифрования");
  }
}

TEST(DeriveMasterKey, ShortSaltIsADerivationFailure) {
  // "short" is 5 bytes and Argon2 wants at least 8, which "saltsalt" in the other tests just
  // meets.
  const auto key = derive_master_key(bytes_of("pw"), bytes_of("short"), 8192, 1, 1);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "не удалось получить ключ из основного пароля");
}

TEST(DeriveMasterKey, PasswordBytesAreTakenUnchanged) {
  const auto plain = derive_master_key(bytes_of("пароль"), bytes_of("saltsalt"), 8192, 1, 1);
  const auto spaced = derive_master_key(bytes_of(" пароль"), bytes_of("saltsalt"), 8192, 1, 1);
  ASSERT_TRUE(plain && spaced);
  EXPECT_NE(*plain, *spaced);
}

}  // namespace
}  // namespace lumra::vault
