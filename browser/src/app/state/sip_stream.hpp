#pragma once

// A streaming SipHash-1-3 with a zero key (OpenSSL's SipHash MAC with one
// compression and three finalisation rounds), fed in the hash streams'
// units. Input is buffered so OpenSSL sees few, large updates.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumra::app::state {

class SipStream {
 public:
  SipStream();
  ~SipStream();
  SipStream(const SipStream&) = delete;
  SipStream& operator=(const SipStream&) = delete;

  void text(std::string_view s);  // the bytes, then 0xFF
  void number(std::uint64_t n);   // 8 bytes, little-endian
  void signed_number(std::int64_t n) { number(static_cast<std::uint64_t>(n)); }
  void bytes(std::string_view raw);
  [[nodiscard]] std::uint64_t finish();

 private:
  void flush();
  void* ctx_ = nullptr;  // EVP_MAC_CTX
  std::string buffer_;
};

}  // namespace lumra::app::state
