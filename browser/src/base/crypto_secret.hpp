/*
 * Provides byte containers that wipe their memory before giving it up, and the wiping function
 * they share. SecretBytes keeps a variable length on the heap, and its destructor and assignments
 * go through clear(); SecretKey32 keeps exactly 32 bytes inside the object itself. Both can be
 * copied, and each copy wipes only its own storage, so a secret stays in memory until its last
 * copy is gone.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumra::base {

using Bytes = std::vector<std::uint8_t>;

// Overwrites memory in a way the optimiser may not drop.
void secure_zero(void* data, std::size_t size);

inline void secure_zero(std::span<std::uint8_t> bytes) { secure_zero(bytes.data(), bytes.size()); }

// A byte buffer holding key material: zeroed when destroyed or reassigned.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  ~SecretBytes() { clear(); }
  SecretBytes(const SecretBytes& other) = default;
  // Moving the vector hands over its heap buffer, so no second copy of the bytes is left behind.
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) {
      // Wiped first because the vector may reuse or free its old storage without erasing it. The
      // self-check keeps `x = x` from destroying its own source.
      clear();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      clear();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }

  void clear() {
    // Zeroing comes before the vector's clear(), which sets the size to 0 and so would leave
    // nothing to wipe.
    secure_zero(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<std::uint8_t> span() { return bytes_; }
  std::span<const std::uint8_t> span() const { return bytes_; }
  // Shrinking wipes the part cut off. Growing moves to a new buffer with zeros after the old
  // bytes, so earlier pointers and spans become invalid.
  void resize(std::size_t size);

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.bytes_ == b.bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The 32-byte keys of AES-256, zeroed when destroyed.
class SecretKey32 {
 public:
  static constexpr std::size_t kSize = 32;
  SecretKey32() { bytes_.fill(0); }
  explicit SecretKey32(std::span<const std::uint8_t, kSize> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
  ~SecretKey32() { secure_zero(bytes_.data(), bytes_.size()); }
  SecretKey32(const SecretKey32&) = default;
  // Needs no wipe first: the size is fixed, so the new key overwrites the whole old one.
  SecretKey32& operator=(const SecretKey32&) = default;

  std::span<std::uint8_t, kSize> span() { return bytes_; }
  std::span<const std::uint8_t, kSize> span() const { return bytes_; }
  const std::uint8_t* data() const { return bytes_.data(); }

  friend bool operator==(const SecretKey32& a, const SecretKey32& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, kSize> bytes_;
};

}  // namespace lumra::base
