#include "base/crypto_secret.hpp"

#include <openssl/crypto.h>

namespace lumra::base {

void secure_zero(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void SecretBytes::resize(std::size_t size) {
  if (size <= bytes_.size()) {
    secure_zero(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
    return;
  }
  // Growing may move the buffer: copy into a fresh one and wipe the old.
  std::vector<std::uint8_t> grown(size);
  std::copy(bytes_.begin(), bytes_.end(), grown.begin());
  clear();
  bytes_ = std::move(grown);
}

}  // namespace lumra::base
