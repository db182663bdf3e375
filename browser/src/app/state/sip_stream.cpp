/*
 * Feeds OpenSSL's SipHash MAC through a buffer and returns the digest as one integer. Units are
 * appended in call order and flushed when the buffer would overflow, so buffering never changes
 * the result. The constructor sets up the context, any number of units follow, and finish() ends
 * the stream.
 */
#include "app/state/sip_stream.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <stdexcept>

namespace lumra::app::state {
namespace {

constexpr std::size_t kBufferLimit = 16 * 1024;

// Fetched on first use and kept for the life of the process. A failed fetch is kept too, so later
// constructors throw as well.
EVP_MAC* siphash_mac() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  return mac;
}

}  // namespace

SipStream::SipStream() {
  EVP_MAC* mac = siphash_mac();
  if (mac == nullptr) throw std::runtime_error("OpenSSL has no SipHash");
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  if (ctx == nullptr) throw std::runtime_error("SipHash context not made");
  std::array<unsigned char, 16> key{};
  unsigned int c_rounds = 1, d_rounds = 3;
  std::size_t size = 8;
  // The parameters hold pointers to these locals, which must outlive the EVP_MAC_init call.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_MAC_init(ctx, key.data(), key.size(), params) != 1) {
    // The destructor does not run for a constructor that throws, so the context is freed by hand.
    EVP_MAC_CTX_free(ctx);
    throw std::runtime_error("SipHash not initialised");
  }
  ctx_ = ctx;
  buffer_.reserve(kBufferLimit + 256);
}

SipStream::~SipStream() { EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(ctx_)); }

void SipStream::flush() {
  if (buffer_.empty()) return;
  (void)EVP_MAC_update(static_cast<EVP_MAC_CTX*>(ctx_), reinterpret_cast<const unsigned char*>(buffer_.data()),
                       buffer_.size());
  buffer_.clear();
}

void SipStream::bytes(std::string_view raw) {
  // What is buffered must reach the MAC before a large input that bypasses the buffer, or the byte
  // order would change.
  if (buffer_.size() + raw.size() > kBufferLimit) flush();
  if (raw.size() > kBufferLimit) {
    (void)EVP_MAC_update(static_cast<EVP_MAC_CTX*>(ctx_), reinterpret_cast<const unsigned char*>(raw.data()),
                         raw.size());
    return;
  }
  buffer_.append(raw);
}

void SipStream::text(std::string_view s) {
  bytes(s);
  // The end mark keeps unit borders in the hash: "ab", "c" and "a", "bc" differ. Valid UTF-8 never
  // contains 0xFF.
  buffer_.push_back(static_cast<char>(0xFF));
}

void SipStream::number(std::uint64_t n) {
  char le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  bytes(std::string_view(le, 8));
}

std::uint64_t SipStream::finish() {
  flush();
  unsigned char out[8] = {};
  std::size_t len = 0;
  if (EVP_MAC_final(static_cast<EVP_MAC_CTX*>(ctx_), out, &len, sizeof out) != 1 || len != 8) {
    throw std::runtime_error("SipHash not finished");
  }
  std::uint64_t v = 0;
  // Starts at the last byte, so out[0] ends up lowest: the little-endian reading of the digest.
  for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
  return v;
}

}  // namespace lumra::app::state
