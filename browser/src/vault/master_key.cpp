/*
 * Derives a 32-byte key from a password and salt with one Argon2id call. Cost settings and lengths
 * are checked first, then the library writes straight into the key that is returned.
 */
#include "vault/master_key.hpp"

#include <argon2.h>

#include <climits>

namespace lumra::vault {

std::expected<base::SecretKey32, std::string> derive_master_key(std::span<const std::uint8_t> password,
                                                                std::span<const std::uint8_t> salt, std::uint32_t m,
                                                                std::uint32_t t, std::uint32_t p) {
  // Argon2 needs at least 8 KiB of memory per lane: with p = 4, m = 31 is refused and m = 32
  // passes. A zero in m, t or p ends here too.
  if (p == 0 || p > 16777215 || t == 0 || m < 8 || static_cast<std::uint64_t>(m) < 8ULL * p) {
    return std::unexpected("неверные параметры шифрования");
  }
  // The context holds 32-bit lengths, so the casts below would cut a longer input.
  if (password.size() > UINT32_MAX || salt.size() > UINT32_MAX) {
    return std::unexpected("не удалось получить ключ из основного пароля");
  }
  base::SecretKey32 key;
  argon2_context ctx{};
  ctx.out = key.span().data();
  ctx.outlen = static_cast<std::uint32_t>(base::SecretKey32::kSize);
  // libargon2 reads the password and salt only; its structure is not const.
  ctx.pwd = const_cast<std::uint8_t*>(password.data());
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = t;
  ctx.m_cost = m;
  ctx.lanes = p;
  ctx.threads = p;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  if (argon2_ctx(&ctx, Argon2_id) != ARGON2_OK) return std::unexpected("не удалось получить ключ из основного пароля");
  return key;
}

}  // namespace lumra::vault
