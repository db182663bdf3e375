/*
 * Closes owned descriptors and moves whole buffers through read and write, which may transfer less
 * than asked per call. Failures come back as return values.
 */
#include "base/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace lumra::base {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close_now() {
  // Given up before closing, so the destructor will not close the same number again, even when
  // close reports an error.
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : errno;
}

int write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int read_exact(int fd, void* out, std::size_t size) {
  char* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Errno values are positive, so -1 stays distinct from them.
    if (n == 0) return -1;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace lumra::base
