#pragma once

// A stand-in for the platform's secret service: "protects" by a reversible
// scramble with a recognisable header, and can be locked to act like a
// keyring that is not unlocked yet.

#include <atomic>
#include <memory>
#include <string>

#include "settings/secret_codec.hpp"

namespace lumra::testing {

class FakeSecretCodec final : public settings::SecretCodec {
 public:
  std::optional<std::vector<std::uint8_t>> protect(std::string_view plain) override {
    ++protect_calls;
    if (unavailable) return std::nullopt;
    std::vector<std::uint8_t> blob = {'F', 'K', static_cast<std::uint8_t>(protect_calls.load())};
    for (char c : plain) blob.push_back(static_cast<std::uint8_t>(c) ^ 0x5a);
    return blob;
  }
  std::optional<std::string> unprotect(std::span<const std::uint8_t> blob) override {
    if (locked || blob.size() < 3 || blob[0] != 'F' || blob[1] != 'K') return std::nullopt;
    std::string plain;
    for (std::size_t i = 3; i < blob.size(); ++i) plain.push_back(static_cast<char>(blob[i] ^ 0x5a));
    return plain;
  }

  std::atomic<bool> locked{false};
  std::atomic<bool> unavailable{false};
  std::atomic<int> protect_calls{0};
};

// Installs a fresh fake for the scope of a test and removes it afterwards.
class ScopedFakeSecretCodec {
 public:
  ScopedFakeSecretCodec() : codec_(std::make_shared<FakeSecretCodec>()) { settings::install_secret_codec(codec_); }
  ~ScopedFakeSecretCodec() { settings::install_secret_codec(nullptr); }
  ScopedFakeSecretCodec(const ScopedFakeSecretCodec&) = delete;
  ScopedFakeSecretCodec& operator=(const ScopedFakeSecretCodec&) = delete;

  FakeSecretCodec& operator*() const { return *codec_; }
  FakeSecretCodec* operator->() const { return codec_.get(); }

 private:
  std::shared_ptr<FakeSecretCodec> codec_;
};

}  // namespace lumra::testing
