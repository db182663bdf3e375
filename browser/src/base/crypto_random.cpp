/*
 * Gets random bytes from OpenSSL and reports failure as text; the allocating form wraps the
 * filling one.
 */
#include "base/crypto_random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

namespace lumra::base {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  // RAND_bytes takes its length as int, so a larger request is refused rather than cut.
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("random: request too large");
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::unexpected(std::string("random: ") + text);
  }
  return {};
}

std::expected<Bytes, std::string> random_bytes(std::size_t count) {
  // If filling fails, this buffer is dropped and only the error goes back.
  Bytes out(count);
  if (auto filled = fill_random(out); !filled) return std::unexpected(filled.error());
  return out;
}

}  // namespace lumra::base
