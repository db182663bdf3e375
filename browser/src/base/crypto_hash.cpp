/*
 * Computes SHA-1 and SHA-256 in one call each; the public overloads share a single template that
 * is given the OpenSSL algorithm and the digest size.
 */
#include "base/crypto_hash.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace lumra::base {
namespace {

// N must be the digest size of `md`: OpenSSL writes straight into the N bytes of `out`, and the
// length is compared only afterwards.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, const void* data, std::size_t size) {
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  // EVP_Digest fails only when OpenSSL itself is broken (no memory, no provider).
  if (EVP_Digest(data, size, out.data(), &length, md, nullptr) != 1 || length != N) {
    throw std::runtime_error("EVP_Digest failed");
  }
  return out;
}

}  // namespace

Sha1Digest sha1(std::span<const std::uint8_t> data) { return digest<20>(EVP_sha1(), data.data(), data.size()); }
Sha1Digest sha1(std::string_view text) { return digest<20>(EVP_sha1(), text.data(), text.size()); }
Sha256Digest sha256(std::span<const std::uint8_t> data) { return digest<32>(EVP_sha256(), data.data(), data.size()); }
Sha256Digest sha256(std::string_view text) { return digest<32>(EVP_sha256(), text.data(), text.size()); }

}  // namespace lumra::base
