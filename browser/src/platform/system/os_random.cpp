/*
 * Fills a buffer of any length from the kernel's generator.
 */
#include "platform/system/os_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace lumra::platform::system {

std::expected<void, std::string> OsRandom::fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // One call may give fewer bytes than asked for; the next turn fetches the rest behind them.
    ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace lumra::platform::system
