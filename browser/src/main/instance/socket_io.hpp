#pragma once

// Small blocking helpers for the hand-over socket, each bounded by a time
// limit so that a silent peer cannot hold either side.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "main/instance/unique_fd.hpp"

namespace lumra::instance {

using Deadline = std::chrono::steady_clock::time_point;

// Exactly `size` bytes, or an error (peer closed, time out, I/O error).
[[nodiscard]] std::expected<std::string, std::string> read_exact(int fd, std::size_t size, Deadline until);

[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::string_view bytes, Deadline until);

// A stream socket address for `path`, or an error when the path is too long.
[[nodiscard]] std::expected<void, std::string> fill_unix_address(const std::filesystem::path& path,
                                                                 void* sockaddr_un_out);

[[nodiscard]] std::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path);

}  // namespace lumra::instance
