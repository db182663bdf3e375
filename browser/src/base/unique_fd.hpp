#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace lumra::base {

// Owns one file descriptor and closes it on every path out of a scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Closes now and gives close's own errno, or 0: a late write error (on
  // network file systems) shows up only here.
  [[nodiscard]] int close_now();

 private:
  int fd_ = -1;
};

// Writes every byte, retrying short writes and EINTR. Gives 0 or the errno.
[[nodiscard]] int write_all(int fd, const void* data, std::size_t size);
[[nodiscard]] inline int write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// Reads exactly `size` bytes. Gives 0, the errno, or -1 at an early end of file.
[[nodiscard]] int read_exact(int fd, void* out, std::size_t size);

}  // namespace lumra::base
