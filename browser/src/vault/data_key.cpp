/*
 * Draws a new vault's data key and passes the random source's error on instead of a partly filled
 * key.
 */
#include "vault/data_key.hpp"

#include "base/crypto_random.hpp"

namespace lumra::vault {

std::expected<base::SecretKey32, std::string> new_data_key() {
  base::SecretKey32 key;
  if (auto drawn = base::fill_random(key.span()); !drawn) return std::unexpected(drawn.error());
  return key;
}

}  // namespace lumra::vault
